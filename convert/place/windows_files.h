// Windows only: the descriptors the converter passes around are the C runtime's, each holding a
// handle; these turn one into the other and a Windows error into the errno a report words.
#pragma once

#include <windows.h>

namespace quovel {

int ErrnoFromWindows(DWORD error);
// Sets errno from GetLastError() and returns -1, for a call that failed.
int FailedWithLastError();
// The handle a descriptor holds, INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int fd);
// A descriptor that owns `handle` from now on (it is closed if none can be had); -1 with errno
// set where `handle` is INVALID_HANDLE_VALUE.
int DescriptorOf(HANDLE handle, int flags);
// Whether the handle is a file on a disk, which can be read and written at any offset.
bool IsDiskFile(HANDLE handle);

}  // namespace quovel
