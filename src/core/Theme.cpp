/*
 * Builds the application's look from one table of colours, and reads and writes the user's choice
 * of theme and accent. themeColorName picks a variant by light or dark and green or blue;
 * applyTheme uses it for the palette and themeStyleSheet for the sheet, so both draw on the same
 * values. Stored and showing theme are separate: setThemeMode and setAccent save a choice, and the
 * screen changes when applyTheme runs. applyTheme publishes its flags as application properties,
 * from which isLightTheme, isBlueAccent and the accent colours answer.
 */
#include "core/Theme.h"

#include <QApplication>
#include <QFont>
#include <QSettings>
#include <QPointer>
#include <QStyle>
#include <QStyleHints>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <optional>

namespace studio {

namespace {

// One colour in its four variants. The initialisers below rely on the member order: light green,
// dark green, light blue, dark blue.
struct ThemeColor
{
    const char *lightGreen;
    const char *darkGreen;
    const char *lightBlue;
    const char *darkBlue;

    QString pick(bool light, bool blue) const
    {
        return themeColorName(light, blue, lightGreen, darkGreen, lightBlue, darkBlue);
    }
};

// In the dark columns only kSelection, the three kPrimary colours and kAccent differ between green
// and blue; the other dark colours are repeated and have to be changed in both places.
constexpr ThemeColor kWindow{"#d9dde3", "#1b1b1f", "#d9dfe7", "#1b1b1f"};
constexpr ThemeColor kText{"#20312d", "#ececf0", "#1d3143", "#ececf0"};
constexpr ThemeColor kBase{"#e4e6eb", "#1b1b1f", "#e4e8ed", "#1b1b1f"};
constexpr ThemeColor kAlternate{"#d9dde3", "#252529", "#d9dfe7", "#252529"};
constexpr ThemeColor kButton{"#e4e6eb", "#303036", "#e4e8ed", "#303036"};
constexpr ThemeColor kBorder{"#bdc5cf", "#44444e", "#bccad8", "#44444e"};
constexpr ThemeColor kDisabled{"#65756f", "#878792", "#617487", "#878792"};
constexpr ThemeColor kSurface{"#e4e6eb", "#252529", "#e4e8ed", "#252529"};
constexpr ThemeColor kSelection{"#cfdbcf", "#30493b", "#c8def0", "#28465e"};
constexpr ThemeColor kTip{"#e4e6eb", "#303036", "#e4e8ed", "#303036"};
constexpr ThemeColor kHover{"#d7dde4", "#3b3b45", "#d8e1eb", "#3b3b45"};
// Background of pressed and checked buttons and of the selected tab, apart from kSelection, which
// marks selected text and items. The dark value equals kButton's, so there a checked button stands
// out by its accent border.
constexpr ThemeColor kSelected{"#cfdbcf", "#303036", "#c8def0", "#303036"};
constexpr ThemeColor kScroll{"#bbc4ce", "#54545e", "#adbfce", "#54545e"};
constexpr ThemeColor kHero1{"#e4e6eb", "#303036", "#e4e8ed", "#303036"};
constexpr ThemeColor kHero2{"#d9dde3", "#252529", "#d9dfe7", "#252529"};
constexpr ThemeColor kDivider{"#bbc4ce", "#44444e", "#bccad8", "#44444e"};
constexpr ThemeColor kPrimaryBorder{"#174b42", "#607f5b", "#185c8d", "#40779f"};
constexpr ThemeColor kPrimaryHover{"#205e53", "#3d5845", "#216e9e", "#335773"};
// Carries white text in both themes, as @primaryText is fixed, so a new value has to stay dark
// enough for it.
constexpr ThemeColor kPrimary{"#174b42", "#30493b", "#185c8d", "#28465e"};
constexpr ThemeColor kAccent{"#174b42", "#c1e86b", "#185c8d", "#64bdf5"};
constexpr ThemeColor kMuted{"#586b61", "#b5b5c1", "#52677a", "#b5b5c1"};

// Each @name is a token that themeStyleSheet replaces as plain text. A token used here but absent
// from its table would stay in the sheet literally. Selectors such as [role="muted"] match dynamic
// properties, which Qt evaluates when a widget is polished, so a property changed later needs a
// repolish to show.
const char kStyleSheet[] =
    "QMainWindow,QDialog{background:@window; color:@text;}\n"
    "QWidget{color:@text;}\n"
    "QLabel{background:transparent;}\n"
    "QMenuBar,QToolBar,QStatusBar{background:@surface; border:0; spacing:6px;}\n"
    "QMenuBar::item:selected,QMenu::item:selected{background:@hover;}\n"
    "QMenu{background:@base; border:1px solid @border; padding:4px;}\n"
    "QPushButton,QToolButton{background:@button; border:1px solid @border; border-radius:6px; padding:7px 11px;}\n"
    "QPushButton#projectPresentationButton,QPushButton#homeKelvarisOverview{padding:0; min-height:26px;}\n"
    "QFileDialog QToolButton{padding:4px; min-width:20px; min-height:20px; icon-size:20px;}\n"
    "QPushButton:hover,QToolButton:hover{background:@hover; border-color:@accent;}\n"
    "QPushButton:pressed,#workspaceModeControls QPushButton:checked,QToolButton:checked"
    "{background:@selected; border-color:@accent;}\n"
    "QPushButton:disabled,QToolButton:disabled{background:@alternate; color:@disabled; border-color:@border;}\n"
    "QPushButton[primary=\"true\"]{background:@primary; border-color:@primaryBorder; color:@primaryText;}\n"
    "QPushButton[primary=\"true\"]:hover{background:@primaryHover;}\n"
    "QLineEdit,QPlainTextEdit,QTextEdit,QTreeWidget,QListWidget,QTableWidget,QComboBox,QSpinBox,QDoubleSpinBox"
    "{background:@base; color:@text; border:1px solid @border; border-radius:4px; "
    "selection-background-color:@selection; selection-color:@selectionText;}\n"
    "QComboBox,QSpinBox,QDoubleSpinBox,QLineEdit{padding:5px;}\n"
    "QComboBox:disabled,QLineEdit:disabled,QSpinBox:disabled,QDoubleSpinBox:disabled"
    "{background:@alternate; color:@disabled;}\n"
    "QComboBox QAbstractItemView{background:@base; color:@text; selection-background-color:@selection; "
    "selection-color:@selectionText;}\n"
    "QAbstractItemView::item{padding:2px;}\n"
    "QTabWidget::pane{border:1px solid @border;}\n"
    "QTabBar::tab{background:@surface; color:@muted; padding:9px 17px; border-right:1px solid @divider;}\n"
    "QTabBar::tab:selected{background:@selected; color:@tabText; border-top:2px solid @accent;}\n"
    "QDockWidget::title{background:@surface; padding:7px;}\n"
    "QHeaderView::section{background:@surface; color:@text; border:0; padding:6px;}\n"
    "QTableCornerButton::section{background:@surface; border:0;}\n"
    "QGroupBox{border:1px solid @border; border-radius:6px; margin-top:15px; padding:10px 5px 5px;}\n"
    "QGroupBox::title{subcontrol-origin:margin; left:10px; color:@accent;}\n"
    "QSplitter::handle{background:@divider;}\n"
    "QScrollBar:vertical{background:@window; width:11px; border:0;}\n"
    "QScrollBar:horizontal{background:@window; height:11px; border:0;}\n"
    "QScrollBar::handle:vertical,QScrollBar::handle:horizontal"
    "{background:@scroll; border-radius:4px; min-height:24px; min-width:24px;}\n"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0; height:0;}\n"
    "QToolTip{background:@tip; color:@text; border:1px solid @border; padding:5px;}\n"
    "QProgressBar{background:@alternate; border:1px solid @border; text-align:center;}\n"
    "QProgressBar::chunk{background:@primary; @progressStripe}\n"
    "QLabel[role=\"muted\"]{color:@muted;}\n"
    "QLabel[role=\"eyebrow\"]{color:@accent; font-size:12px; font-weight:600;}\n"
    "QLabel[role=\"homeTitle\"]{font-size:43px; font-weight:650;}\n"
    "QLabel[role=\"homeSubtitle\"]{font-size:17px; color:@muted;}\n"
    "QFrame[role=\"hero\"]{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 @hero1,stop:1 @hero2); "
    "border:1px solid @border; border-radius:16px;}\n"
    "QFrame[role=\"hero\"] QLabel{border:0; background:transparent;}\n"
    "QPushButton[homeAction=\"true\"]{text-align:left; border-radius:12px; padding:0;}\n"
    "QPushButton[homeAction=\"true\"] QLabel{border:0; background:transparent;}\n"
    "QLabel[role=\"actionTitle\"]{font-size:16px; font-weight:600;}\n"
    "QLabel[role=\"actionDetail\"]{font-size:12px; color:@muted;}\n"
    "QPushButton[recentProject=\"true\"]{text-align:left; padding:0; border-radius:9px;}\n"
    "QPushButton[recentProject=\"true\"] QLabel{background:transparent; border:0;}\n"
    "QLabel[role=\"projectTitle\"]{font-size:14px; font-weight:600;}\n"
    "QLabel[role=\"fileTag\"]{font-size:11px; color:@accent;}\n"
    "QScrollArea#homeScroll{background:transparent; border:0;}\n";

// Lightness judged from the platform palette, empty until first needed. It is kept because the
// palette stops telling the platform's choice once applyTheme has replaced it.
std::optional<bool> g_systemLight;

} // namespace

// A missing or unknown text yields 0, so a damaged setting falls back to following the system.
// Resolving 0 to light or dark is left to the caller, with systemPrefersLight.
int themeMode()
{
    const QString mode = QSettings().value(QStringLiteral("ui/theme")).toString();
    if (mode == QLatin1String("light"))
        return 1;
    if (mode == QLatin1String("dark"))
        return 2;
    return 0;
}

// Any mode other than 1 or 2 is stored as "system", which themeMode reads back as 0.
void setThemeMode(int mode)
{
    QSettings().setValue(QStringLiteral("ui/theme"), mode == 1   ? QStringLiteral("light")
                                                     : mode == 2 ? QStringLiteral("dark")
                                                                 : QStringLiteral("system"));
}

// Reads the stored choice; isBlueAccent tells what is showing, and the two differ between
// setAccent and the next applyTheme.
bool isBlueAccentSetting()
{
    return QSettings().value(QStringLiteral("ui/accent")).toString() == QLatin1String("blue");
}

void setAccent(int accent)
{
    QSettings().setValue(QStringLiteral("ui/accent"), accent == 1 ? QStringLiteral("blue") : QStringLiteral("green"));
}

bool systemPrefersLight()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Asked anew on each call, so a scheme switched while the program runs is noticed. An unknown
    // scheme falls through to the palette test below.
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Light: return true;
    case Qt::ColorScheme::Dark: return false;
    default: break;
    }
#endif
    // Qt before 6.5 cannot tell the scheme: judge by the platform palette as it
    // was before our own palette replaced it.
    if (!g_systemLight) {
        const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
        // Lightness runs from 0 to 255 and is split at the middle: a window of #f0f0f0 has 240 and
        // counts as light, one of #202020 has 32 and counts as dark.
        g_systemLight = palette.color(QPalette::Window).lightness() >= 128;
    }
    return *g_systemLight;
}

// The next palette test reads whatever palette is in force then, which after applyTheme is the
// studio's own.
void resetSystemLightnessForTests()
{
    g_systemLight.reset();
}

// Returns one of the pointers passed in, without a copy, so the text lives as long as the
// caller's. For example, light false and blue true give darkBlue.
const char *themeChoice(bool light, bool blue, const char *lightGreen, const char *darkGreen, const char *lightBlue,
                        const char *darkBlue)
{
    if (blue)
        return light ? lightBlue : darkBlue;
    return light ? lightGreen : darkGreen;
}

// Reads the choice as Latin-1, which suits "#rrggbb" names but would garble other text in UTF-8.
QString themeColorName(bool light, bool blue, const char *lightGreen, const char *darkGreen, const char *lightBlue,
                       const char *darkBlue)
{
    return QString::fromLatin1(themeChoice(light, blue, lightGreen, darkGreen, lightBlue, darkBlue));
}

// Covers the disabled group too, so a separate disabled colour has to be set after this call.
void setPaletteColor(QPalette &palette, QPalette::ColorRole role, const QColor &color)
{
    palette.setBrush(QPalette::All, role, QBrush(color));
}

QString themeStyleSheet(bool light, bool blue)
{
    const QString accent = kAccent.pick(light, blue);
    const QString text = kText.pick(light, blue);
    // Light selections are pale and keep the normal text colour; dark ones take white. applyTheme
    // repeats this rule for HighlightedText, so the two have to change together.
    const QString selectionText = light ? text : QStringLiteral("#ffffff");
    // Longer tokens that start with a shorter one come first.
    const std::pair<const char *, QString> tokens[] = {
        {"@window", kWindow.pick(light, blue)},
        {"@text", text},
        {"@base", kBase.pick(light, blue)},
        {"@surface", kSurface.pick(light, blue)},
        {"@button", kButton.pick(light, blue)},
        {"@border", kBorder.pick(light, blue)},
        {"@alternate", kAlternate.pick(light, blue)},
        {"@disabled", kDisabled.pick(light, blue)},
        {"@hover", kHover.pick(light, blue)},
        {"@selected", kSelected.pick(light, blue)},
        {"@accent", accent},
        {"@muted", kMuted.pick(light, blue)},
        {"@scroll", kScroll.pick(light, blue)},
        {"@tip", kTip.pick(light, blue)},
        {"@hero1", kHero1.pick(light, blue)},
        {"@hero2", kHero2.pick(light, blue)},
        {"@divider", kDivider.pick(light, blue)},
        {"@selectionText", selectionText},
        {"@selection", kSelection.pick(light, blue)},
        {"@primaryBorder", kPrimaryBorder.pick(light, blue)},
        {"@primaryText", QStringLiteral("#ffffff")},
        {"@primaryHover", kPrimaryHover.pick(light, blue)},
        {"@primary", kPrimary.pick(light, blue)},
        {"@progressStripe", light ? QString() : QStringLiteral("border-top:2px solid %1;").arg(accent)},
        {"@tabText", light ? accent : text},
    };
    QString sheet = QString::fromLatin1(kStyleSheet);
    // Replaces in table order. Were @primary to come before @primaryBorder, the latter would turn
    // into "#174b42Border". The inserted values contain no @, so a later pass can't mistake them
    // for tokens.
    for (const auto &[token, value] : tokens)
        sheet.replace(QLatin1String(token), value);
    return sheet;
}

void applyTheme(bool light, int accent)
{
    const bool blue = accent == 1;
    // Not qApp: that casts a plain QCoreApplication to QApplication.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Published before the style, palette and sheet change: those changes make widgets restyle
        // and repaint, and one that calls accentColor() then must already get the new theme.
        app->setProperty("studioBlueAccent", blue);
        app->setProperty("studioLightTheme", light);
    }
    // Read the platform's lightness before our palette hides it.
    systemPrefersLight();

    // Re-applying an unchanged theme repolishes nothing: style, palette, font
    // and style sheet are set only when they differ from what is in force.
    static QPointer<QStyle> fusion;
    // fusion holds the style found at the end of the previous call. The QPointer turns null if
    // that style is deleted, and either a null or a different style leads to Fusion being set
    // again.
    if (!fusion || QApplication::style() != fusion)
        QApplication::setStyle(QStringLiteral("Fusion"));

    const QColor border(kBorder.pick(light, blue));
    const QColor text(kText.pick(light, blue));
    const QColor accentColour(kAccent.pick(light, blue));
    // Starts from a default palette and not from the one in force, so nothing of the previous
    // theme carries over.
    QPalette palette;
    setPaletteColor(palette, QPalette::Window, QColor(kWindow.pick(light, blue)));
    setPaletteColor(palette, QPalette::WindowText, text);
    setPaletteColor(palette, QPalette::Base, QColor(kBase.pick(light, blue)));
    setPaletteColor(palette, QPalette::AlternateBase, QColor(kAlternate.pick(light, blue)));
    setPaletteColor(palette, QPalette::Text, text);
    setPaletteColor(palette, QPalette::Button, QColor(kButton.pick(light, blue)));
    setPaletteColor(palette, QPalette::ButtonText, text);
    setPaletteColor(palette, QPalette::Highlight, QColor(kSelection.pick(light, blue)));
    setPaletteColor(palette, QPalette::HighlightedText, light ? text : QColor(QStringLiteral("#ffffff")));
    setPaletteColor(palette, QPalette::Link, accentColour);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    setPaletteColor(palette, QPalette::Accent, accentColour);
#endif
    setPaletteColor(palette, QPalette::ToolTipBase, QColor(kTip.pick(light, blue)));
    setPaletteColor(palette, QPalette::ToolTipText, text);
    setPaletteColor(palette, QPalette::Mid, border);
    // The bevel shades derive from the border colour: lighter(115) multiplies its HSV value by
    // 1.15, darker(125) divides it by 1.25.
    setPaletteColor(palette, QPalette::Midlight, border.lighter(115));
    setPaletteColor(palette, QPalette::Shadow, border);
    setPaletteColor(palette, QPalette::Dark, border.darker(125));
    setPaletteColor(palette, QPalette::Light, border.lighter(130));
    const QColor disabled(kDisabled.pick(light, blue));
    // Has to follow the calls above, which wrote the normal colours into the disabled group as
    // well.
    palette.setBrush(QPalette::Disabled, QPalette::Text, disabled);
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setBrush(QPalette::Disabled, QPalette::Base, QColor(kAlternate.pick(light, blue)));
    // Palette comparison looks at the brushes and not at whether they were set explicitly. The
    // second test therefore still installs ours when the platform's palette merely happens to look
    // the same.
    if (palette != QApplication::palette() || !QApplication::palette().isBrushSet(QPalette::Active, QPalette::Window))
        QApplication::setPalette(palette);

    const QFont font(QStringLiteral("Segoe UI"), 10);
    if (QApplication::font() != font)
        QApplication::setFont(font);

    // The cast yields null for an application without widgets, which has no style sheet to set.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QString sheet = themeStyleSheet(light, blue);
        if (app->styleSheet() != sheet)
            app->setStyleSheet(sheet);
    }
    // Taken last, because setting a style sheet can wrap the style in another object; a pointer
    // taken earlier would differ at the next call and make it set Fusion again.
    fusion = QApplication::style();
}

// Before the first applyTheme the property is missing and reads as false, so the theme counts as
// dark.
bool isLightTheme()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property("studioLightTheme").toBool();
}

// Likewise false, meaning green, before the first applyTheme.
bool isBlueAccent()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property("studioBlueAccent").toBool();
}

// Looks the colour up on each call, so a widget that asks while painting follows a theme change,
// whereas a stored copy would go stale.
QColor accentColor()
{
    return QColor(kAccent.pick(isLightTheme(), isBlueAccent()));
}

// Same lookup in kMuted, the grey-toned colour of secondary text in the style sheet.
QColor mutedAccentColor()
{
    return QColor(kMuted.pick(isLightTheme(), isBlueAccent()));
}

// Linear near black and a power curve above: 0.04 gives about 0.0031, 0.5 about 0.214. Input is
// expected in 0 to 1, as redF() and its siblings deliver it.
double srgbToLinear(double x)
{
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha is ignored.
double relativeLuminance(const QColor &c)
{
    return 0.2126 * srgbToLinear(c.redF()) + 0.7152 * srgbToLinear(c.greenF()) + 0.0722 * srgbToLinear(c.blueF());
}

// Puts the lighter colour on top, so the argument order doesn't matter. The 0.05 keeps the divisor
// above zero: white on black gives 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace studio
