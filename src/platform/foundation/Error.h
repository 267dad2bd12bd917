#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace qs {

// An error with a domain and a small integer code, its message as the user reads it, and
// optionally the error that caused it and the path it concerns. Thrown by functions that
// can fail; batch operations catch it per item and turn it into a failure line.
class Error : public std::exception {
public:
    // Domains used across the program.
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");

    Error(QString domain, int code, QString message);
    Error(QString domain, int code, QString message, const Error& underlying);

    // An error for a failed system call: posix domain, errno as the code, strerror text.
    static Error posix(int errnum, const std::string& path = {});

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& message() const { return message_; }
    const Error* underlying() const { return underlying_.get(); }
    const std::optional<std::string>& path() const { return path_; }
    Error& withPath(std::string path);

    bool is(const QString& domain, int code) const { return domain_ == domain && code_ == code; }
    // The errno of this error or of the first posix error beneath it.
    std::optional<int> posixCode() const;

    const char* what() const noexcept override;

private:
    QString domain_;
    int code_ = 0;
    QString message_;
    std::shared_ptr<const Error> underlying_;
    std::optional<std::string> path_;
    std::string what_;
};

// Thrown when a task notices it was cancelled; never shown to the user.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace qs
