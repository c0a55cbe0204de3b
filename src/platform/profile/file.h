// profile::File: one INI file read and written with the semantics of the platform's private
// profile calls, which the settings store and the COM-port mapping were written against.
//
// How it works: every call reads the file afresh (there are only a handful of calls per run, and
// another program may have edited the file in between). A write edits the file's lines in place and
// replaces the whole file atomically, so a crash or a full disk leaves either the old or the new
// file, never a torn one.
//
// Lookup rules:
// - Section and entry names compare case-insensitively (ASCII only); the first matching section
//   and, in it, the first matching entry count.
// - Blanks (space, tab, CR) around section names, entry names and values are ignored.
// - A line starting with ';' is a comment; a line without '=' inside a section is not an entry.
//   Both, blank lines and anything before the first section are kept as they are on write.
// - Values are returned with at most kMaxValueLength characters; a longer value is cut.
// - A missing file, section or entry gives the default (trailing blanks removed, cut the same way).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace profile {

// The characters a read returns at most: what fits a 4096-character buffer with its terminator.
inline constexpr std::size_t kMaxValueLength = 4095;

// The system calls a write goes through. Tests replace some of them to make a write fail at a
// chosen point; every member defaults to the real call.
struct FileSystemCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t count)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
};

class File {
 public:
  explicit File(std::string path, FileSystemCalls calls = {});

  const std::string& Path() const { return path_; }
  // True when something exists at the path (it may still be unreadable).
  bool Exists() const;

  // The value of `entry` in `section`, or `defaultValue` when the file, the section or the entry
  // is missing or the file cannot be read.
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) const;

  // Sets `entry` of `section` to `value`, adding the entry (at the end of its section) or the
  // section (at the end of the file) when missing; every other line is kept. Creates the file and
  // its folders when missing. Returns false when the file was not replaced; the old file is then
  // untouched and LastError() holds the reason. Names and values that would break the file's line
  // structure (a line break anywhere, '=' in an entry name, ']' in a section name) are refused
  // with EINVAL rather than written.
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value);

  // errno of the last failed write, 0 if none failed.
  int LastError() const { return lastError_; }

 private:
  std::string path_;
  FileSystemCalls calls_;
  int lastError_ = 0;
};

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment (getenv).
EnvLookup ProcessEnvironment();

// Where the settings file of `appName` lives: $XDG_CONFIG_HOME/<appName>.INI, or
// ~/.config/<appName>.INI when XDG_CONFIG_HOME is unset, empty or relative. The home folder is
// $HOME, or the password database's entry of the user when HOME is unset or empty.
std::string DefaultPath(const std::string& appName);
std::string DefaultPath(const std::string& appName, const EnvLookup& env);

// An XDG base folder: $`variable` when it is set to an absolute path, else ~/`underHome` (the home
// folder found as for DefaultPath). BaseFolder(env, "XDG_STATE_HOME", ".local/state").
std::string BaseFolder(const EnvLookup& env, const std::string& variable,
                       const std::string& underHome);

}  // namespace profile
