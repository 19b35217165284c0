#include "Fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace permina::platform {

namespace {
const QString kFormFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
}

QFont formFont() {
    QFont font(kFormFontFamily);
    font.setPixelSize(12);
    return font;
}

void installFormFontSubstitutes() {
    QFont::insertSubstitutions(kFormFontFamily,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Droid Sans Fallback")});
}

QFont withFormFallbacks(const QFont& font) {
    // The family the font really resolves to: a generic name such as "Sans Serif" in front of
    // a list is passed over for the next family, and the form font would draw the Latin too.
    QFont result = font;
    result.setFamilies({QFontInfo(font).family(), kFormFontFamily});
    return result;
}

} // namespace permina::platform
