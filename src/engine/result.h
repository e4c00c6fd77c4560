#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The error half of every fallible call: a code and the message text that
// the windows show as they stand.
struct Error
{
    enum class Code : int {
        None = 0,
        Engine = 1, // the table engine refused a statement or an operation
        File = 2, // a file could not be read, written, copied or deleted
        NotFound = 3, // a table, record, column or file that must exist does not
        Invalid = 4, // input that cannot be used (bad format, bad value)
        Refused = 5, // a rule of the program refuses the operation
        Cancelled = 6,
        Network = 7,
        Fatal = 8, // the program cannot go on
    };

    Code code = Code::None;
    QString message;

    Error() = default;
    Error(Code c, QString text)
        : code(c)
        , message(std::move(text))
    {
    }
};

// Status: success, or an Error.
class [[nodiscard]] Status
{
public:
    Status() = default;
    Status(Error e)
        : m_error(std::move(e))
    {
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }
    QString message() const { return m_error ? m_error->message : QString(); }

private:
    std::optional<Error> m_error;
};

// Result<T>: a value, or an Error.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_data(std::move(value))
    {
    }
    Result(Error e)
        : m_data(std::move(e))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<T>(m_data); }
    const T &value() const & { return std::get<T>(m_data); }
    T &&value() && { return std::get<T>(std::move(m_data)); }
    T valueOr(T fallback) const { return ok() ? std::get<T>(m_data) : std::move(fallback); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::get<T>(std::move(m_data)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Error &error() const { return std::get<Error>(m_data); }
    QString message() const { return ok() ? QString() : error().message; }
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> m_data;
};

#define KL_TRY(expr)                                                                                         \
    do {                                                                                                     \
        if (Status kl_try_status_ = (expr); !kl_try_status_.ok())                                            \
            return kl_try_status_.error();                                                                   \
    } while (false)
