// The converter's report in the user's words.
#pragma once

#include <string>

#include "convert/convert.h"
#include "text/language.h"

namespace quovel {

// The words of the warning about CRs that joined digits.
inline constexpr const char* kJoinedCrText = TrNoop("числа, разделённые только CR, слились в одно");

// The report in words, for the user: the reason of a failure, or a warning about a successful
// result ("" when there is nothing to say).
std::string DescribeReport(const ConvertReport& report);

// A system call's error (errno) in words: "файл или папка не найдены".
std::string SystemReasonText(int error);

// What readings became, after a successful run with them ("" otherwise), such as "10-битные
// отсчёты центрированы и масштабированы до 16 бит; 3 отсчёта вне диапазона обрезаны (первый —
// в строке 17).", with the columns, separator and header of records.
std::string ReadingsText(const ConvertReport& report);

}  // namespace quovel
