// Reading and writing files, behind a few small functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytesink.h"
#include "platform/ustring.h"

namespace platform {

struct FileIdentity;

// Asked about the file an output's target resolves to now (see IdentifyFile),
// when the output is opened and again just before the target is replaced; it
// raises (an Exception with the reason) to refuse that file, and then nothing
// is replaced.
using TargetCheck = std::function<void(const FileIdentity& resolved)>;

// The new content of one file, written as it is made and put in place of the
// target only when it is complete.
//
// The target is the file `path` names; a symbolic link is followed, so the
// file it points to is replaced and the link stays. A target that exists and
// is not a regular file (a folder, a device, a pipe) is refused at once and
// never opened. The bytes go to a temporary file in the target's folder: on
// Linux an unnamed one (O_TMPFILE), which the system removes whatever ends
// the process; otherwise one of a short fixed pattern, so that any name the
// system accepts can be saved, which SIGINT, SIGTERM and SIGHUP (on Windows a
// console's Ctrl+C, Ctrl+Break and close) remove before the process ends.
// The replaced file keeps its permission bits (and, for root, its owner).
//
// When no temporary file can be made beside an existing, writable target
// (a folder we may not write to), the bytes are written into the target
// itself, as a plain save does: then only a failure of the disk itself, or
// the process being killed while it writes, can leave it partial.
//
// An output that is not committed leaves nothing behind and every file as it
// was (but for the in-place case above). On Windows the temporary file is
// removed by the system whatever ends the process, as an unnamed one is on
// Linux.
class OutputFile : public ByteSink {
 public:
  // Raises EFCreateError with the target's path and the reason creating it
  // gives, or what `check` raises.
  explicit OutputFile(const UString& path, TargetCheck check = nullptr);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffers small pieces into large blocks, and hands large ones to the
  // system as they are. Raises EWriteError; after a failure every Write,
  // Finish and Commit raises it again.
  void Write(std::string_view bytes) override;
  // Bytes written so far.
  uint64_t Size() const { return size_; }
  const UString& Path() const { return path_; }
  // The Key that IdentifyFile gives for the new file once it is in place:
  // known from the start, so that a run can tell the files it makes.
  const std::string& NewIdentity() const;

  // Writes out the rest and makes the content durable (EWriteError); after
  // it, Commit only has to put the file in place.
  void Finish();
  // Puts the finished file in place of the target (EFCreateError). Without
  // Finish first, it finishes too.
  void Commit();

  struct System;  // the system's side: files_posix.cpp, files_windows.cpp

 private:
  friend void CommitTogether(std::initializer_list<OutputFile*> files);
  void Put(std::string_view bytes);
  void Drain();
  void CheckTarget() const;

  UString path_;
  TargetCheck check_;
  System* system_ = nullptr;
  std::string buffer_;
  uint64_t size_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  bool committed_ = false;
};

// Puts outputs in place together, each as Commit does: all of them, or none.
// Every file is finished and every target checked first; when one of them
// then cannot be put in place, those before it get their old files back (a
// file that was not there is removed again), and its error is raised. A
// signal that ends the process meanwhile does the same. (A file written in
// place, see above, has no old file to give back.)
void CommitTogether(std::initializer_list<OutputFile*> files);

// Writes `pieces`, one after the other, as the whole new content of `path`,
// through an OutputFile. Raises EFCreateError (target cannot be created or
// replaced) or EWriteError; an existing target then stays as it was.
void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces);

// What identifies the file a path names, however it is spelled: for an
// existing file its device and inode (on Windows the volume serial number and
// file index), links followed; for one not there yet, its folder's identity
// and its name as the file system compares names. Two paths get the same Key
// exactly when writing one would write the other.
struct FileIdentity {
  std::string Key;
  bool Exists = false;
};
FileIdentity IdentifyFile(const UString& path);

// Whether `path` names an existing folder (links followed).
bool IsFolder(const UString& path);

#ifndef _WIN32
// Whether `path` names something read as a stream rather than a file kept in
// a folder: a pipe, a socket or a device (links followed). (Windows opens
// none of them as an input.)
bool IsStream(const UString& path);
#endif

// Makes the folder `path` names and every folder above it that is missing;
// nothing when it is there already. Raises Exception "Cannot create folder
// "<path>". <reason>" when one of them cannot be made, or when a part of the
// path is a file.
void MakeFolders(const UString& path);

// A file opened for reading, closed by the destructor.
class InputFile {
 public:
  // Raises EFOpenError with the path and the system's reason.
  explicit InputFile(const UString& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Size() const;
  // A pipe (on Linux a named one, or standard input as one): its size is not
  // known before its end (Size() is 0 until then). Its bytes come once, and
  // the process keeps what it gave in a file without a name, so that a pipe
  // opened again (the same one, /dev/stdin twice) gives them again.
  bool IsPipe() const { return pipe_ != nullptr; }
  // Reads up to n bytes; returns how many were read (0 at the end).
  // Raises Exception("Stream read error") on an I/O error.
  size_t Read(void* buffer, size_t n);
  // For a pipe: takes in all it gives, up to `limit` bytes, so that its size
  // is known; false when it gives more. (A file: true.) Raises
  // Exception("Stream read error").
  bool ReadToEnd(uint64_t limit);

  struct Pipe;  // what a pipe gave: files_posix.cpp

 private:
  UString path_;
  uint64_t size_ = 0;
  intptr_t handle_ = -1;  // the system's: a file descriptor, or a HANDLE on Windows
  std::shared_ptr<Pipe> pipe_;
  uint64_t position_ = 0;  // in what the pipe gave
};

// From now on the signals that end a process (SIGINT, SIGTERM, SIGHUP; on
// Windows the console's Ctrl+C, Ctrl+Break and close) put every output's
// files right first, as CommitTogether describes, and then end the process
// as interrupted: by that signal (a shell shows 130 for SIGINT), on Windows
// with exit status 130. Outputs ask for this themselves once they make a
// file; a program at a prompt asks at its start, so that an interrupted run
// never ends as a success.
void HandleInterruptions();

// The system's description of an error code (errno, or GetLastError() on
// Windows), without trailing blanks and full stops.
UString SystemErrorText(int code);

namespace testing {
// Makes writes of OutputFile (and SaveFileReplacing) fail (as on a full disk) once `bytes`
// bytes have been written; a negative value turns this off.
void FailWritesAfter(long long bytes);
// Makes InputFile's opening fail (EFOpenError) once `opens` files have been
// opened; a negative value turns this off.
void FailOpensAfter(long long opens);
// Makes OutputFile use a named temporary file where it would use an unnamed
// one (Windows has only named ones).
void UseNamedTemporaries(bool named);
}  // namespace testing

}  // namespace platform
