#pragma once
// Fonts registered at run time under the family name that documents use (a font file's base
// name without extension), and the counter that tells cached text layouts a new family exists.

#include <QByteArray>
#include <QString>

namespace qm::model {

class FontLoadGeneration {
public:
    // 0 at start; raised by one for every family registered for the first time.
    static int generation();

private:
    friend class FontRegistry;
    static void bump();
};

// The toolkit names a registered font by the family written inside the file, which is not
// the name documents use and may equal another file's or an installed font's. Every file is
// therefore registered under a private family of its own and this registry maps the
// document's family to it. UI thread only.
class FontRegistry {
public:
    // Registers sfnt bytes as the one font of `family`. Other bytes, or bytes the toolkit
    // refuses, give false and change nothing. Registering a family again replaces its font
    // but leaves the generation alone. Bytes registered before, under any family, are not
    // loaded again: the family maps to the font already loaded.
    static bool registerFont(const QString& family, const QByteArray& bytes);

    // The toolkit family to draw `family` in: its registered font, else the name itself.
    static QString resolve(const QString& family);
    static bool isRegistered(const QString& family);
};

}  // namespace qm::model
