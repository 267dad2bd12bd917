#pragma once

namespace qs::test {

// Lets the GUI-thread disk guard see the toolkit's own file classes (QFileInfo, QDir, QFile,
// QDirIterator, QStorageInfo...) at work on the GUI thread: the test programs put their own
// versions of the C library's file calls in front of the library's, and each tells the guard
// before it makes the real call. Installed by the tests' main; nothing to call otherwise.
void watchToolkitFileCalls();

} // namespace qs::test
