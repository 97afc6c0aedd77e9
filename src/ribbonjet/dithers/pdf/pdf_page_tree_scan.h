#pragma once
// A bounded look at a PDF's page tree before the engine opens it: the engine never returns
// from a tree whose /Kids lead back to a node on their own path (a /Pages naming itself), so
// such a file is refused first. Reads plain objects and Flate-compressed object streams; what
// it cannot read it leaves to the engine. It runs in the engine process, under its limits, and
// holds views of the file plus at most 64 MB inflated; past its bounds it gives up (false).

#include <QByteArrayView>

namespace rj::dithers::PdfPageTreeScan {

// Whether some /Kids path of the file's objects comes back to where it started.
bool hasCycle(QByteArrayView pdf);

}  // namespace rj::dithers::PdfPageTreeScan
