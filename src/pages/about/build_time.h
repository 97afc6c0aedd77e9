#pragma once
// When this program was built, as shown in the about dialog.

#include <QString>

namespace qm::pages {

// Seconds since 1970 as decimal digits, fixed when the program is built.
QString buildTimeConstant();
// The instant of the constant (not a number: 0) in UTC+8 as "yyMMddHH", whatever the local
// time zone.
QString formattedBuildTime(const QString& constant = buildTimeConstant());
// Empty in release builds, else "DEV_RELEASE_", "DEV_TEST_" or "DEV_LOCAL_" by the server.
QString environmentPrefix();
// "<translated Version>: <version> (<prefix><build time>)".
QString aboutVersionLine(const QString& version);

}  // namespace qm::pages
