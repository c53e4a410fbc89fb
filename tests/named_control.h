// The window tests reach a control as a user's tools do: by its object name.
#pragma once

#include <QObject>
#include <QtGlobal>

// The child of `owner` named `name`, of kind T; the test run stops when there is none.
template <class T>
T* Named(const QObject& owner, const char* name) {
  T* found = owner.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr)
    qFatal("%s has no %s named %s", qPrintable(owner.objectName()), T::staticMetaObject.className(),
           name);
  return found;
}
