#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The check for a newer release: the version file on the maker's web site
// (BASE + "versions/KLVer.txt", one line "a.b.c.d"), compared with the
// version compiled into the program. The windows and klcli decide what to
// show; nothing here talks to the user.

// Days between two automatic checks.
inline constexpr int VersionCheckIntervalDays = 3;

// The addresses kept in defaults.ini (section "Web") in the program folder;
// empty when the file or the key is missing.
QString DefaultVersionBaseUrl(); // VersionURL
QString DownloadPageUrl(); // DownloadURL

// The version file's address under base ("/" added when base lacks it).
QString VersionFileUrl(const QString &base);

// When the last successful check finished, from the per-user store; an
// invalid date-time when there was none.
QDateTime LastVersionCheck();
void SetLastVersionCheck(const QDateTime &when);

// An automatic check is due when none succeeded yet, or the last one is at
// least three days before now. A stamp later than now (a clock that was set
// wrong) counts as none, so it cannot block the check for years.
bool VersionCheckDue(const QDateTime &now = QDateTime::currentDateTime());

// True when latest is greater than current at the first of the four
// numbers where they differ (numbers compare as numbers: 4.6.10.0 > 4.6.2.1).
bool IsNewerVersion(const QString &latest, const QString &current);

// Fetches url with an HTTP(S) GET (certificate checked, redirects followed
// up to five times, time-limited) and returns the body. An HTTP error status,
// a network failure or a body too large for a version file is an
// Error::Network carrying the transfer's own message.
Result<QByteArray> HttpGet(const QString &url);

struct VersionCheckOutcome
{
    enum class State {
        Skipped, // automatic check not due yet: nothing happened
        NewVersion, // latestVersion is newer: ask whether to visit the download page
        UpToDate, // the program is current (or the file was empty)
        Failed, // error holds the reason; LastVersionCheck was left as it was
    };
    State state = State::Skipped;
    QString currentVersion;
    QString latestVersion; // the file's first line; empty for an empty file
    QString error;

    // The Yes/No question for NewVersion, lines separated by "\r\n".
    QString question() const;
    // "The lastest version is installed."
    static QString upToDateText();
    // "Unable to retrieve version information.\r\n" + error.
    QString failureText() const;
};

// The whole check: when not interactive and not due, Skipped. Otherwise logs
// "Checking for new version", fetches the version file from baseUrl (empty:
// DefaultVersionBaseUrl()) into memory and compares; no copy is written, so
// nothing planted in the shared temporary folder can redirect a write. On
// success LastVersionCheck becomes now; on failure "Retrieving version file"
// is logged with the error and LastVersionCheck stays, so the next start
// tries again. Blocks until the transfer ends.
VersionCheckOutcome CheckForNewVersion(bool interactive, const QString &baseUrl = QString(),
    const QDateTime &now = QDateTime::currentDateTime());
