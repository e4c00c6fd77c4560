/*
 * Asks a web server whether a newer program version exists. The base address comes from the Web
 * section of defaults.ini in the program folder unless the caller passes one. VersionFileUrl
 * builds the file's address, HttpGet fetches it through libcurl within size, time and redirect
 * limits, and CheckForNewVersion checks the first line of the file and compares it with the
 * running version. The moment of the last completed check is kept in the user's QSettings store.
 * An automatic check runs only once it is due, and failures record no time, so they are tried
 * again at the next automatic check.
 */
#include "core/shell/versioncheck.h"

#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/log.h"

#include <QRegularExpression>
#include <QSettings>

#include <curl/curl.h>

#include <memory>

namespace {

const QString kLastVersionCheck = QStringLiteral("LastVersionCheck");

// A version file is one short line; anything far larger is not one, and
// must not fill memory or the temporary folder.
constexpr qsizetype kMaxBody = 64 * 1024;
// Without a total transfer limit, a server that accepts the connection and then stays silent would
// keep the caller waiting indefinitely.
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTransferTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;

QSettings userStore() { return QSettings(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora")); }

// A defaults.ini that cannot be loaded and a missing key both give an empty string, which
// CheckForNewVersion reports as no address being set.
QString webSetting(const QString &key)
{
    IniFile ini;
    if (!ini.load(pathNoCase(appGlobals().programFolder, QStringLiteral("defaults.ini"))).ok())
        return QString();
    return ini.readString(QStringLiteral("Web"), key).trimmed();
}

struct Sink
{
    QByteArray data;
    bool tooLarge = false;
};

// This is curl's write callback. A chunk that would take the body past kMaxBody is dropped whole,
// not kept in part: with 60 KiB held and a 5 KiB chunk arriving, 65 KiB exceeds 64 KiB, so
// tooLarge is set.
size_t writeBody(char *ptr, size_t size, size_t count, void *userdata)
{
    auto *sink = static_cast<Sink *>(userdata);
    const size_t n = size * count;
    if (sink->data.size() + qsizetype(n) > kMaxBody) {
        sink->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    sink->data.append(ptr, qsizetype(n));
    return n;
}

void initCurlOnce()
{
    // curl_global_init is not thread-safe; everything here runs on one
    // thread, and a function-local static runs it once.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

// "a.b.c.d", four numbers from 0 to 255.
bool isVersionText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

QString firstLine(const QByteArray &body)
{
    QByteArray bytes = body;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype end = bytes.indexOf('\n');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end)).trimmed();
}

} // namespace

QString DefaultVersionBaseUrl() { return webSetting(QStringLiteral("VersionURL")); }

QString DownloadPageUrl() { return webSetting(QStringLiteral("DownloadURL")); }

QString VersionFileUrl(const QString &base)
{
    QString url = base.trimmed();
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + QStringLiteral("versions/") + appGlobals().productPrefix + QStringLiteral("Ver.txt");
}

QDateTime LastVersionCheck()
{
    QSettings store = userStore();
    // A string in ISO form and a stored date-time both convert.
    return store.value(kLastVersionCheck).toDateTime();
}

void SetLastVersionCheck(const QDateTime &when)
{
    QSettings store = userStore();
    // ISO text in UTC keeps the file readable and the moment exact.
    store.setValue(kLastVersionCheck, when.toUTC().toString(Qt::ISODateWithMs));
    store.sync();
}

// A check is due when no time is stored, when the stored time lies after now (the clock was set
// back), or when at least VersionCheckIntervalDays have passed. Because <= is used, a check made
// exactly that many days ago is already due.
bool VersionCheckDue(const QDateTime &now)
{
    const QDateTime last = LastVersionCheck();
    if (!last.isValid() || last > now)
        return true;
    return last <= now.addDays(-VersionCheckIntervalDays);
}

bool IsNewerVersion(const QString &latest, const QString &current)
{
    return ParseVersion(latest) > ParseVersion(current);
}

// Only http and https are allowed, for the first request and for each redirect. The peer
// certificate and host name are verified. NOSIGNAL keeps timeouts from using signals, and
// FAILONERROR turns an HTTP status of 400 or above into an error rather than a body.
Result<QByteArray> HttpGet(const QString &url)
{
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return Error(Error::Code::Network, QStringLiteral("Unable to start the HTTP client."));

    const QByteArray address = url.toUtf8();
    const QByteArray agent
        = (appGlobals().productName + QLatin1Char('/') + appGlobals().programVersion).toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink;
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(h);
    // This is tested before the curl code, because curl reports a stopped transfer only as a
    // generic write error.
    if (sink.tooLarge)
        return Error(
            Error::Code::Network, QStringLiteral("The version file is larger than %1 bytes.").arg(kMaxBody));
    if (code != CURLE_OK) {
        // curl's error buffer usually names the host or status, so it is preferred; the generic
        // text for the code is the fallback.
        const QString text
            = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
        return Error(Error::Code::Network, text);
    }
    return std::move(sink.data);
}

QString VersionCheckOutcome::question() const
{
    return QStringLiteral("A new version is available!\r\nYour current version is ") + currentVersion
        + QStringLiteral("\r\nThe latest version available is ") + latestVersion
        + QStringLiteral("\r\nWould you like to visit the website to download the new version?");
}

QString VersionCheckOutcome::upToDateText() { return QStringLiteral("The lastest version is installed."); }

QString VersionCheckOutcome::failureText() const
{
    return QStringLiteral("Unable to retrieve version information.\r\n") + error;
}

// An interactive call skips the due test. A skipped automatic check returns with only
// currentVersion set and the outcome's default state.
VersionCheckOutcome CheckForNewVersion(bool interactive, const QString &baseUrl, const QDateTime &now)
{
    VersionCheckOutcome outcome;
    outcome.currentVersion = appGlobals().programVersion;
    if (!interactive && !VersionCheckDue(now))
        return outcome;

    LogMessage(QStringLiteral("Checking for new version"));
    auto fail = [&outcome](const QString &error) {
        LogError(QStringLiteral("Retrieving version file"), error);
        outcome.state = VersionCheckOutcome::State::Failed;
        outcome.error = error;
        return outcome;
    };

    const QString base = baseUrl.isEmpty() ? DefaultVersionBaseUrl() : baseUrl;
    if (base.trimmed().isEmpty())
        return fail(
            QStringLiteral("No address is set for the version file (defaults.ini, Web, VersionURL)."));
    Result<QByteArray> body = HttpGet(VersionFileUrl(base));
    if (!body)
        return fail(body.message());

    outcome.latestVersion = firstLine(*body);
    // An empty file means no news; a line that is no version (an error page
    // answered with status 200, say) must not pass for "up to date".
    if (!outcome.latestVersion.isEmpty() && !isVersionText(outcome.latestVersion))
        return fail(QStringLiteral("The version file does not start with a version number."));

    // An empty first line counts as up to date.
    outcome.state
        = !outcome.latestVersion.isEmpty() && IsNewerVersion(outcome.latestVersion, outcome.currentVersion)
        ? VersionCheckOutcome::State::NewVersion
        : VersionCheckOutcome::State::UpToDate;
    // The time is taken from the clock, not from now; now only decides whether a check is due.
    SetLastVersionCheck(QDateTime::currentDateTime());
    return outcome;
}
