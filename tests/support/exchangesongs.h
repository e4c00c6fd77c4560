#pragma once

#include "core/exchange/exchangesong.h"

#include <QString>

// Helpers for the tests of the song exchange formats.

// A fixture file of tests/data/exchange/FORMAT/.
QString exchangeDataFile(const char *format, const char *name);

// Compares field by field, so a failure names the field, then as a whole
// (chord diagrams included).
void compareExchangeSongs(const ExchangeSong &actual, const ExchangeSong &expected);
