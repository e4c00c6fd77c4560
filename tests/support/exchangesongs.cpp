/*
 * Builds paths to the exchange-format fixtures and compares two songs so that a failure names the
 * field that differs.
 */
#include "support/exchangesongs.h"

#include "support/testsupport.h"

#include <QTest>

QString exchangeDataFile(const char *format, const char *name)
{
    return testDataDir() + QStringLiteral("/exchange/") + QString::fromLatin1(format) + QLatin1Char('/')
        + QString::fromLatin1(name);
}

void compareExchangeSongs(const ExchangeSong &actual, const ExchangeSong &expected)
{
    // QCOMPARE returns from this function on the first mismatch; the final QVERIFY catches
    // differences in anything the listed fields leave out.
    QCOMPARE(actual.title, expected.title);
    QCOMPARE(actual.author, expected.author);
    QCOMPARE(actual.copyright, expected.copyright);
    QCOMPARE(actual.ccliNumber, expected.ccliNumber);
    QCOMPARE(actual.key, expected.key);
    QCOMPARE(actual.tempo, expected.tempo);
    QCOMPARE(actual.timeSignature, expected.timeSignature);
    QCOMPARE(actual.theme, expected.theme);
    QCOMPARE(actual.roadmap, expected.roadmap);
    QCOMPARE(actual.notes, expected.notes);
    QCOMPARE(actual.lyrics, expected.lyrics);
    QVERIFY(actual == expected);
}
