// The home page: header, commands, mode cards and recent projects, with a
// resize handler that fits them to the window; and the changelog dialog.
#include "mainwindow/WelcomePage.h"

#include "mainwindow/Appearance.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellDialogs.h"
#include "mainwindow/build/BuildController.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "core/UpdateCheck.h"
#include "mainwindow/HomeLayout.h"
#include "mainwindow/Presentations.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/ToolIcons.h"
#include "mainwindow/WelcomeWidgets.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace studio {

namespace {

// Colours worked out once per page build and shared by its builders, so that icons painted in code
// match the style sheet.
struct HomeColours
{
    QColor accent;
    QString sheet;
    // Text and icon colour on the filled primary command button.
    QColor primaryText;
};

// Takes a snapshot of the current theme, accent and palette. A page that is already built keeps
// its old colours until it is built again.
HomeColours homeColours()
{
    const bool light = isLightTheme();
    const bool blue = isBlueAccent();
    const QPalette palette = QGuiApplication::palette();
    HomeColours c;
    c.accent = blue ? QColor(light ? "#087887" : "#41cbdb") : accentColor();
    // The dark theme without the blue accent has its own primary button colours; the other three
    // combinations derive them from the accent.
    const bool darkGreen = !light && !blue;
    c.primaryText = QColor(!light && blue ? "#102231" : "#ffffff");
    const QColor cardBackground =
        light ? palette.color(QPalette::Base).lighter(106) : palette.color(QPalette::AlternateBase);
    // Hovering darkens the button in the light theme and brightens it in the dark one. darker(120)
    // divides the HSV value by 1.2, so #087887, whose largest channel is 135, drops to about 112;
    // lighter(112) multiplies the value by 1.12.
    const QColor primaryHover = darkGreen ? QColor("#3d5845") : (light ? c.accent.darker(120) : c.accent.lighter(112));
    const QColor primaryBackground = darkGreen ? palette.color(QPalette::Highlight) : c.accent;
    const QColor primaryBorder = darkGreen ? QColor("#607f5b") : c.accent;
    const QString sheet = QStringLiteral(
        "QLabel#homeBrand {font-size:36px;font-weight:600;}"
        "QLabel[role=homeSubtitle] {font-size:13px;color:%1;}"
        "QLabel[role=homeSection] {font-size:16px;font-weight:600;}"
        "QLabel[role=homeActionTitle] {font-size:15px;font-weight:600;}"
        "QLabel[role=homeDetail] {font-size:13px;color:%1;}"
        "QLabel[role=homeVersion] {font-size:11px;color:%1;border:1px solid %3; border-radius:4px;padding:3px 7px;}"
        "QPushButton[homeAction=true],QPushButton[recentProject=true],QPushButton[homeCommand=true] "
        "{background:%5;border:1px solid %3;border-radius:9px;padding:0;text-align:left;}"
        "QPushButton[homeAction=true]:hover,QPushButton[recentProject=true]:hover,QPushButton[homeCommand=true]:hover "
        "{background:%2;border-color:%4;}"
        "QPushButton[homeAction=true]:focus,QPushButton[recentProject=true]:focus,QPushButton[homeCommand=true]:focus "
        "{border-color:%4;}"
        "QPushButton[homeAction=true] QLabel,QPushButton[recentProject=true] QLabel {background:transparent;border:0;}"
        "QPushButton[homeAction=true] QLabel[role=modeIcon] {background:%2;border-radius:8px;}"
        "QPushButton[recentProject=true] QLabel[role=projectIcon] {background:%2;border-radius:7px;}"
        "QPushButton[homeAction=true]:disabled {background:%8;border-color:%3;}"
        "QPushButton[homeAction=true] QLabel:disabled {background:transparent;color:%9;}"
        "QPushButton[homeAction=true] QLabel[role=modeIcon]:disabled {background:%8;}"
        "QPushButton[homeCommand=true] {font-size:15px;font-weight:600;padding:0 14px;}"
        "QPushButton[homeCommand=true][homePrimary=true] {background:%10;color:%6;border-color:%11;}"
        "QPushButton[homeCommand=true][homePrimary=true]:hover {background:%7;}"
        "QPushButton[homeCommand=true][homePrimary=true]:focus {border:2px solid %6;}"
        "QScrollArea#homeScroll,QWidget#homeSurface {background:transparent;border:0;}"
        "QLabel[role=projectTitle] {font-size:14px;font-weight:500;}");
    // arg fills the lowest-numbered markers left, so the nine names of the first call take %1 to
    // %9 and the second call gets %10 and %11. The order of the arguments must follow the marker
    // numbers, and a new marker has to be added to both the text and the matching call.
    c.sheet = sheet
                  .arg(mutedAccentColor().name(), palette.color(QPalette::Button).name(),
                       palette.color(QPalette::Mid).name(), c.accent.name(), cardBackground.name(),
                       c.primaryText.name(), primaryHover.name(), palette.color(QPalette::AlternateBase).name(),
                       palette.color(QPalette::Disabled, QPalette::Text).name())
                  .arg(primaryBackground.name(), primaryBorder.name());
    return c;
}

// Lets a press or hover on a card's icon or text reach the button underneath. The search is
// recursive but finds just the children that exist now, so call it after the card's contents are
// in place.
void transparentChildren(QWidget *widget)
{
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

void showChangelogDialog(QWidget *parent, const QString &title, bool english)
{
    // The release list is a compiled-in resource; if it cannot be opened, no dialog appears.
    QFile file(QStringLiteral(":/home/changelog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("homeChangelogDialog"));
    dialog.setWindowTitle(title);
    dialog.resize(640, 500);
    auto *layout = new QVBoxLayout(&dialog);
    auto *browser = new QTextBrowser(&dialog);
    browser->setObjectName(QStringLiteral("homeChangelogContent"));
    layout->addWidget(browser);
    // Text that is not a JSON array gives an empty array here, and the dialog then opens with no
    // releases.
    const QJsonArray releases = QJsonDocument::fromJson(file.readAll()).array();
    QString html;
    for (const QJsonValue &value : releases) {
        const QJsonObject release = value.toObject();
        const QString version = release.value(QStringLiteral("version")).toString();
        // Versions and items are escaped because they are pasted into HTML, where a plain "<"
        // would start a tag.
        QString heading = version.toHtmlEscaped();
        // The installed mark needs an exact string match: "1.2" does not match "1.2.0".
        if (version == QCoreApplication::applicationVersion())
            heading += QStringLiteral(" · ") + Localization::tr("Установлена");
        html += QStringLiteral("<h2>%1</h2><ul>").arg(heading);
        // A release without a list in the chosen language keeps its heading over an empty list.
        // Translation comes before escaping, so the lookup sees the plain text.
        for (const QJsonValue &item : release.value(english ? QStringLiteral("en") : QStringLiteral("ru")).toArray())
            html += QStringLiteral("<li>%1</li>").arg(Localization::translate(item.toString()).toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    browser->setHtml(html);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so this one connection is enough to end the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

namespace {

// The parts of the home page that its viewport handler fits to the window.
struct HomeParts
{
    // The pointers own nothing; the widgets belong to the page. The struct is copied into the
    // viewport handler, so its fields must be filled before that handler is set.
    WelcomeScrollArea *scroll = nullptr;
    QVBoxLayout *surfaceLayout = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    // The logo at its source size. Each fit scales from this copy, so repeated resizing does not
    // blur an already scaled picture.
    QPixmap logo96;
    QLabel *logo = nullptr;
    QLabel *brandName = nullptr;
    QBoxLayout *commandsBox = nullptr;
    QHBoxLayout *row1 = nullptr;
    QHBoxLayout *row2 = nullptr;
    WelcomeHeader *header = nullptr;
    WelcomeCardGrid *commandGrid = nullptr;
    QList<QPushButton *> commandButtons;
    WelcomeCardGrid *modeGrid = nullptr;
    WelcomeCardGrid *recentGrid = nullptr; // null without recent projects
    // Null together with recentGrid, as is allRecent; a check of recentGrid covers the three.
    QWidget *recentHeader = nullptr;
    QToolButton *allRecent = nullptr;
};

// The logo, the product name with its version and the subtitle.
QWidget *brandRow(HomeParts &parts)
{
    auto *brand = new QWidget;
    auto *brandLayout = new QHBoxLayout(brand);
    brandLayout->setContentsMargins(0, 0, 0, 0);
    brandLayout->setSpacing(14);
    parts.logo96 =
        QPixmap(QStringLiteral(":/home/logo.png")).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    parts.logo = new QLabel;
    parts.logo->setObjectName(QStringLiteral("homeLogo"));
    QPixmap logoShown = parts.logo96;
    // Two pixels per logical unit: 96 pixels show as 48 units, which fits the 50-unit label and
    // stays sharp on dense screens.
    logoShown.setDevicePixelRatio(2);
    parts.logo->setPixmap(logoShown);
    parts.logo->setFixedSize(50, 50);
    brandLayout->addWidget(parts.logo);
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    parts.brandName = new QLabel(QStringLiteral("Kelvaris"));
    parts.brandName->setObjectName(QStringLiteral("homeBrand"));
    titleRow->addWidget(parts.brandName);
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version string gets no badge rather than an empty frame.
    if (!version.isEmpty()) {
        auto *versionLabel = new QLabel(version);
        versionLabel->setObjectName(QStringLiteral("homeVersion"));
        // The sheet styles labels by this "role" property, not by object name, so a label without
        // it keeps the default look.
        versionLabel->setProperty("role", QStringLiteral("homeVersion"));
        titleRow->addWidget(versionLabel, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    textColumn->addLayout(titleRow);
    auto *subtitle = new QLabel(Localization::tr("Программирование и моделирование роботов"));
    subtitle->setProperty("role", QStringLiteral("homeSubtitle"));
    subtitle->setWordWrap(true);
    textColumn->addWidget(subtitle);
    brandLayout->addLayout(textColumn, 1);
    return brand;
}

// The small commands of the header in two rows: overview, changelog and
// updates; settings and appearance.
QWidget *smallCommands(MainWindow &window, HomeParts &parts)
{
    auto *commands = new QWidget;
    // Both rows sit in one box layout whose direction can be switched, so fitHome can put them
    // side by side or stack them without moving a button.
    parts.commandsBox = new QBoxLayout(QBoxLayout::LeftToRight, commands);
    parts.commandsBox->setContentsMargins(0, 0, 0, 0);
    parts.commandsBox->setSpacing(14);
    QHBoxLayout *row1 = parts.row1 = new QHBoxLayout;
    row1->setSpacing(14);
    QHBoxLayout *row2 = parts.row2 = new QHBoxLayout;
    row2->setSpacing(14);
    parts.commandsBox->addLayout(row1);
    parts.commandsBox->addLayout(row2);
    parts.commandsBox->setAlignment(row1, Qt::AlignRight | Qt::AlignTop);
    parts.commandsBox->setAlignment(row2, Qt::AlignRight | Qt::AlignTop);
    auto *overview = new QPushButton(QStringLiteral("?"));
    overview->setObjectName(QStringLiteral("homeKelvarisOverview"));
    overview->setFixedSize(28, 28);
    overview->setToolTip(presentationTitle(1));
    overview->setAccessibleName(presentationTitle(1));
    QObject::connect(overview, &QPushButton::clicked, &window,
                     [&window] { window.dialogs().showPresentation(1, nullptr); });
    row1->addWidget(overview, 0, Qt::AlignTop);
    auto *changelog = new QPushButton(Localization::tr("Список изменений"));
    changelog->setObjectName(QStringLiteral("homeChangelog"));
    // The language is read when the page is built and captured by value, so the button's caption
    // and the list it opens stay in the same language.
    const bool english = Localization::currentLanguage() == QLatin1String("en");
    QObject::connect(changelog, &QPushButton::clicked, &window,
                     [&window, changelog, english] { showChangelogDialog(&window, changelog->text(), english); });
    row1->addWidget(changelog, 0, Qt::AlignTop);
    // Without a check action there is no updates button, and the row simply ends earlier.
    if (QAction *check = ensureCheckVersionAction(&window)) {
        auto *updates = new QPushButton(Localization::tr("Проверить обновления"));
        updates->setObjectName(QStringLiteral("homeCheckUpdates"));
        updates->setEnabled(check->isEnabled());
        // The button mirrors the action's enabled state. With the button as context, the
        // connection ends with the page even if the action lives longer.
        QObject::connect(check, &QAction::changed, updates,
                         [updates, check] { updates->setEnabled(check->isEnabled()); });
        QObject::connect(updates, &QPushButton::clicked, check, &QAction::trigger);
        row1->addWidget(updates, 0, Qt::AlignTop);
    }
    auto *settingsButton = new QPushButton(Localization::tr("Настройки…"));
    settingsButton->setObjectName(QStringLiteral("homeSettings"));
    QObject::connect(settingsButton, &QPushButton::clicked, &window, [&window] {
        // The settings action is looked up by name at the click, so it need not exist when the
        // page is built; if it is not found, the click does nothing.
        if (auto *action = window.findChild<QAction *>(QStringLiteral("applicationSettings")))
            action->trigger();
    });
    row2->addWidget(settingsButton, 0, Qt::AlignTop);
    auto *theme = new QPushButton(Localization::tr("Оформление"));
    theme->setObjectName(QStringLiteral("homeTheme"));
    // setMenu does not take ownership, so the button is given as the menu's parent and the menu
    // goes when the button does.
    auto *themeMenu = new QMenu(theme);
    window.appearance().addInterfaceMenus(themeMenu, false);
    theme->setMenu(themeMenu);
    row2->addWidget(theme, 0, Qt::AlignTop);
    return commands;
}

// New project, open project, open program.
WelcomeCardGrid *commandCards(MainWindow &window, const HomeColours &colours, QList<QPushButton *> &buttons)
{
    auto *commandGrid = new WelcomeCardGrid(3, 171);
    struct Command
    {
        // The object name and icon kind are Latin-1, while the caption is UTF-8 and doubles as the
        // translation key. The decoding calls below must match this, or the Cyrillic captions
        // would be garbled and not found.
        const char *name;
        const char *caption;
        const char *icon;
        bool primary;
        std::function<void()> run;
    };
    for (const Command &command :
         {Command{"homeNewProject", "Создать проект", "new", true, [&window] { window.project().newProject(); }},
          Command{"homeOpenProject", "Открыть проект…", "open", false,
                  [&window] { window.project().openProjectDialog(); }},
          Command{"homeOpenProgram", "Открыть программу…", "code", false,
                  [&window] { window.project().openProgramDialog(); }}}) {
        auto *button = new QPushButton(Localization::translate(QString::fromUtf8(command.caption)));
        button->setObjectName(QString::fromLatin1(command.name));
        button->setAccessibleName(button->text());
        // The style sheet selects on these two properties. Qt does not re-evaluate such selectors
        // by itself when a property changes, so they are set before the button is first shown.
        button->setProperty("homeCommand", true);
        button->setProperty("homePrimary", command.primary);
        // The primary button is filled, so its icon takes the text colour instead of the accent.
        button->setIcon(
            homeModeIcon(command.primary ? colours.primaryText : colours.accent, QString::fromLatin1(command.icon)));
        button->setIconSize(QSize(22, 22));
        button->setMinimumWidth(0);
        button->setCursor(Qt::PointingHandCursor);
        // With an ignored width, a long caption cannot force its column wider; the grid decides
        // the width.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The list of commands is gone after the loop, so the handler needs its own copy of the
        // function; a captured reference to command would dangle at the click.
        const auto run = command.run;
        QObject::connect(button, &QPushButton::clicked, &window, [run] { run(); });
        commandGrid->addCard(button);
        buttons << button;
    }
    return commandGrid;
}

// One row of the mode table, turned into a card by modeCard. The texts point to string literals,
// so copying a row is cheap and needs no ownership.
struct HomeMode
{
    // Names the icon that homeModeIcon paints, not the project kind passed to the new-project
    // dialog; the two can differ, as in "lego" and "ev3".
    const char *key;
    const char *title;
    const char *detail;
    const char *name;
    const char *artwork;
    const char *artworkColour;
    // Installer component the mode needs; 0 means none, and such a card stays enabled.
    unsigned component;
    std::function<void()> run;
};

// One mode card: icon, title and detail over its artwork; dimmed with the
// install hint while its component is missing.
QPushButton *modeCard(MainWindow &window, const HomeMode &mode, const HomeColours &colours, bool light)
{
    auto *card = new WelcomeArtworkButton(QString::fromLatin1(mode.artwork), QColor(mode.artworkColour), light);
    card->setObjectName(QString::fromLatin1(mode.name));
    card->setProperty("homeAction", true);
    const QString title = Localization::translate(QString::fromUtf8(mode.title));
    const QString detail = Localization::translate(QString::fromUtf8(mode.detail));
    card->setAccessibleName(title);
    card->setAccessibleDescription(detail);
    card->setCursor(Qt::PointingHandCursor);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    cardLayout->setSpacing(16);
    const QIcon icon = homeModeIcon(colours.accent, QString::fromLatin1(mode.key));
    auto *iconLabel = new QLabel;
    iconLabel->setProperty("role", QStringLiteral("modeIcon"));
    // A 34-unit picture centred in a 46-unit box leaves 6 units on each side for the rounded
    // background of the sheet.
    iconLabel->setPixmap(icon.pixmap(QSize(34, 34)));
    iconLabel->setFixedSize(46, 46);
    iconLabel->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto *textBox = new QWidget;
    textBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *textLayout = new QVBoxLayout(textBox);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    auto *titleLabel = new QLabel(title);
    titleLabel->setProperty("role", QStringLiteral("homeActionTitle"));
    titleLabel->setWordWrap(true);
    auto *detailLabel = new QLabel(detail);
    detailLabel->setProperty("role", QStringLiteral("homeDetail"));
    detailLabel->setWordWrap(true);
    textLayout->addWidget(titleLabel);
    textLayout->addWidget(detailLabel);
    cardLayout->addWidget(textBox, 1, Qt::AlignVCenter);
    cardLayout->addStretch();
    // The card receives its text box, labels and icon after they are laid out in it, and the icon
    // itself as well as the label showing it.
    card->setParts(textBox, titleLabel, detailLabel, iconLabel, icon);
    // Runs once the labels are nested in the card; children added later would take the mouse
    // themselves.
    transparentChildren(card);
    const auto run = mode.run;
    QObject::connect(card, &QPushButton::clicked, &window, [run] { run(); });
    // Checked while the card is built, so a component installed later shows up when the page is
    // built again. A zero component skips the lookup.
    if (mode.component && !isComponentInstalled(mode.component, installationDirectory())) {
        card->setEnabled(false);
        card->setToolTip(componentInstallHint(mode.component));
        // Replaces the mode's description set above, so assistive tools announce why the card
        // cannot be used.
        card->setAccessibleDescription(componentInstallHint(mode.component));
        for (QWidget *child : card->findChildren<QWidget *>()) {
            // The icon box is left out of the dimming; the sheet has a disabled rule of its own
            // for it.
            if (child->property("role").toString() == QLatin1String("modeIcon"))
                continue;
            // An effect can serve just one widget, which then owns it, so a new one is made per
            // child.
            auto *effect = new QGraphicsOpacityEffect(child);
            effect->setOpacity(0.45);
            child->setGraphicsEffect(effect);
        }
    }
    return card;
}

WelcomeCardGrid *modeCards(MainWindow &window, const HomeColours &colours, bool light)
{
    auto *modeGrid = new WelcomeCardGrid(3, 220);
    modeGrid->setObjectName(QStringLiteral("homeModes"));
    // The order of the rows is the order of the cards. The list is local, which is fine because
    // modeCard copies the function it connects. The 2D row alone depends on the theme for its
    // artwork, and it alone needs no component.
    const QList<HomeMode> modes = {
        {"lego", "LEGO Mindstorms", "EV3, NXT и SPIKE", "homeCreateProject", "lego-ev3", "#53616a", ComponentLegoGroup,
         [&window] { window.project().showNewProjectDialog(QStringLiteral("ev3")); }},
        {"quelta", "QUELTA", "T2, W2 и T3", "homeQUELTA", "quelta-mecanum", "#53616a", ComponentQueltaGroup,
         [&window] { window.project().showNewProjectDialog(QStringLiteral("quelta")); }},
        {"vex", "VEX IQ", "IQ 1, IQ 2", "homeVexIQ", "vex-sprint", "#53616a", ComponentVexIq,
         [&window] { window.project().showNewProjectDialog(QStringLiteral("vex")); }},
        {"arduino", "Arduino — схемы", "Сборка цепей для Uno, Nano и Mega", "homeArduinoCircuits", "arduino-uno",
         "#53616a", ComponentArduinoGroup,
         [&window] { window.project().showNewProjectDialog(QStringLiteral("arduino")); }},
        {"2d", "2D-модель", "Поле и трассы для роботов", "homeCreateField", light ? "model-2d-light" : "model-2d-dark",
         "#52616a", 0, [&window] { window.builds().show2DSimulation(); }},
        {"3d", "3D-модель", "Пространственные полигоны и физика", "homeOpen3D", "model-3d-big-journey", "#53616a",
         ComponentSimulation3DGroup, [&window] { window.builds().show3DModel(); }},
        {"water", "Аквароботы", "Водные полигоны и испытания в бассейне", "homeWaterPolygons", "aqua-pool", "#53616a",
         ComponentWaterRobots, [&window] { window.project().showWaterProjectDialog(); }},
    };
    for (const HomeMode &mode : modes)
        modeGrid->addCard(modeCard(window, mode, colours, light));
    return modeGrid;
}

// One recent project: its icon, name, kind and path; a .kelvaris file has a
// context menu that deletes it.
QPushButton *recentCard(MainWindow &window, const QString &path, const QVariantMap &controllers,
                        const HomeColours &colours)
{
    const QFileInfo info(path);
    // The stored controllers help to tell the kind of project. The result may have an empty label
    // or key; both cases are handled below.
    const RecentProjectKind kind = describeRecentProject(path, controllers);
    // For display only: opening and deleting use the path exactly as it was stored.
    const QString nativePath = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString description = kind.label.isEmpty() ? nativePath : kind.label + QLatin1Char('\n') + nativePath;
    auto *card = new QPushButton;
    card->setProperty("recentProject", true);
    card->setProperty("projectPath", path);
    card->setMinimumWidth(0);
    card->setCursor(Qt::PointingHandCursor);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Drops just the last suffix, so "robot.v2.kelvaris" is shown as "robot.v2".
    card->setAccessibleName(info.completeBaseName());
    card->setAccessibleDescription(description);
    card->setToolTip(description);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(14, 8, 14, 8);
    cardLayout->setSpacing(12);
    QIcon icon;
    const QString iconPath = QStringLiteral(":/home/project-icons/%1.png").arg(kind.key);
    // A kind without a key, or one whose picture is not among the resources, falls back to the
    // painted file icon.
    if (!kind.key.isEmpty() && QFileInfo::exists(iconPath))
        icon = QIcon(iconPath);
    else
        icon = homeModeIcon(colours.accent, QStringLiteral("file"));
    auto *iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("homeRecentIcon"));
    iconLabel->setProperty("role", QStringLiteral("projectIcon"));
    // Keeps the icon itself on the label, so fitRecentProjects can render it anew at another size
    // instead of scaling the pixmap.
    iconLabel->setProperty("sourceIcon", icon);
    iconLabel->setPixmap(icon.pixmap(QSize(32, 32)));
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setFixedSize(40, 40);
    cardLayout->addWidget(iconLabel);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *name = new WelcomePathLabel(info.completeBaseName(), card);
    name->setProperty("role", QStringLiteral("projectTitle"));
    column->addWidget(name);
    // The project's kind above its path.
    if (!kind.label.isEmpty()) {
        auto *kindLabel = new WelcomePathLabel(kind.label, card);
        kindLabel->setObjectName(QStringLiteral("homeRecentKind"));
        column->addWidget(kindLabel);
    }
    auto *pathLabel = new WelcomePathLabel(nativePath, card);
    pathLabel->setObjectName(QStringLiteral("homeRecentPath"));
    column->addWidget(pathLabel);
    cardLayout->addLayout(column, 1);
    // Must follow the labels above, or a click on the name or path would not go straight to the
    // card.
    transparentChildren(card);
    QObject::connect(card, &QPushButton::clicked, &window, [&window, path] { window.project().openProject(path); });
    // The suffix is compared without regard to case, so "Robot.KELVARIS" gets the menu too. Other
    // recent files have no delete command here.
    if (info.suffix().compare(QLatin1String("kelvaris"), Qt::CaseInsensitive) == 0) {
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(card, &QWidget::customContextMenuRequested, &window, [&window, card, path](const QPoint &at) {
            auto *menu = new QMenu(card);
            // popup returns at once, so the menu cannot live on the stack; it is created per
            // request and deletes itself when closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(Localization::tr("Удалить проект…"), &window,
                            [&window, path] { window.project().deleteRecentProject(path); });
            // The position arrives in the card's coordinates, while popup expects screen
            // coordinates.
            menu->popup(card->mapToGlobal(at));
        });
    }
    return card;
}

// The title of the recent projects with the menu of all of them.
QWidget *recentHeaderRow(MainWindow &window, const QStringList &recent, HomeParts &parts)
{
    auto *recentHeader = new QWidget;
    auto *headerLayout = new QHBoxLayout(recentHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto *recentTitle = new QLabel(Localization::tr("Недавние проекты"));
    recentTitle->setObjectName(QStringLiteral("homeRecentTitle"));
    recentTitle->setProperty("role", QStringLiteral("homeSection"));
    headerLayout->addWidget(recentTitle, 1);
    parts.allRecent = new QToolButton;
    parts.allRecent->setObjectName(QStringLiteral("homeAllRecent"));
    parts.allRecent->setText(Localization::tr("Все проекты"));
    parts.allRecent->setPopupMode(QToolButton::InstantPopup);
    auto *allMenu = new QMenu(parts.allRecent);
    // Lists the recent files in full, including those whose cards are hidden for lack of height.
    for (const QString &path : recent) {
        QAction *action = allMenu->addAction(QFileInfo(path).completeBaseName());
        action->setToolTip(QDir::toNativeSeparators(path));
        QObject::connect(action, &QAction::triggered, &window, [&window, path] { window.project().openProject(path); });
    }
    parts.allRecent->setMenu(allMenu);
    headerLayout->addWidget(parts.allRecent);
    return recentHeader;
}

// The recent projects' header and cards, when there are any.
void addRecentProjects(MainWindow &window, const HomeColours &colours, HomeParts &parts)
{
    const QVariantMap controllers = QSettings().value(QStringLiteral("projects/recentControllers")).toMap();
    const QStringList recent = recentProjectFiles();
    // Leaving here keeps recentGrid, recentHeader and allRecent null, and the page then has
    // neither title nor menu for recent projects.
    if (recent.isEmpty())
        return;
    parts.recentGrid = new WelcomeCardGrid(2, 268);
    parts.recentGrid->setObjectName(QStringLiteral("homeRecentPane"));
    for (const QString &path : recent)
        parts.recentGrid->addCard(recentCard(window, path, controllers, colours));
    // Fills parts.allRecent as well, which fitRecentProjects later measures and hides.
    parts.recentHeader = recentHeaderRow(window, recent, parts);
    parts.contentLayout->addWidget(parts.recentHeader);
    parts.contentLayout->addWidget(parts.recentGrid);
}

// Fits the recent cards into the height the header, commands and modes
// leave; what is left of `remaining` after them.
int fitRecentProjects(const HomeParts &parts, const HomeMetrics &m, int available, int remaining)
{
    // The row keeps at least 23 units, so its height does not collapse with a small button.
    const int headerHeight = std::max(23, parts.allRecent->sizeHint().height());
    parts.recentHeader->setFixedHeight(headerHeight);
    remaining -= headerHeight + m.spacing;
    // The mode cards come first: their minimum height and one gap are set aside before recent
    // cards are counted. With 500 left, a 23-unit header and 14-unit gaps, 463 remain; if the
    // modes need 220, the budget is 463 - 220 - 14 = 229.
    const int budget = remaining - parts.modeGrid->heightFor(available, m.modeMinHeight) - m.spacing;
    WelcomeCardGrid *recentGrid = parts.recentGrid;
    const int count = int(recentGrid->cards().size());
    // The function gives the grid's height for k cards at this width, so the count takes account
    // of how the cards wrap into rows.
    const int n =
        fittingRecentCount(count, budget, [&](int k) { return recentGrid->heightFor(available, m.recentHeight, k); });
    recentGrid->setVisibleCount(n);
    recentGrid->setVisible(n > 0);
    // The menu button is needed just when some cards are hidden. With no card shown it stays
    // visible, and so does the title row, leaving a way to the projects.
    parts.allRecent->setVisible(n < count);
    // Takes off the shown cards and their gap; if 463 remain and the cards need 120, 329 are left
    // for the modes.
    if (n > 0)
        remaining -= recentGrid->heightFor(available, m.recentHeight, n) + m.spacing;
    // Hidden cards are resized too, so they have the right height when a larger window shows them.
    for (QWidget *card : recentGrid->cards()) {
        card->setFixedHeight(m.recentHeight);
        card->layout()->setContentsMargins(10, 4, 10, 4);
        if (auto *iconLabel = card->findChild<QLabel *>(QStringLiteral("homeRecentIcon"))) {
            iconLabel->setFixedSize(m.recentIconBox, m.recentIconBox);
            const QIcon icon = iconLabel->property("sourceIcon").value<QIcon>();
            // The picture is 6 units smaller than its box, leaving 3 on each side: a box of 40
            // holds a picture of 34.
            iconLabel->setPixmap(icon.pixmap(QSize(m.recentIconBox - 6, m.recentIconBox - 6)));
        }
        for (QLabel *label : card->findChildren<QLabel *>()) {
            if (label->property("role").toString() == QLatin1String("homeDetail"))
                label->setVisible(m.recentDetailShown);
        }
    }
    return remaining;
}

// The viewport handler: margins, spacing, logo and card sizes for the
// viewport's size; the header's commands stack when they do not fit in a row.
void fitHome(const HomeParts &parts, QSize size)
{
    // Runs for a given viewport size and sets values outright rather than adjusting the old ones,
    // so growing the window undoes what shrinking it did. Spacing, fonts and command rows are set
    // before heights are measured, because the measurements depend on them.
    const HomeMetrics m = homeMetrics(size.width(), size.height());
    parts.surfaceLayout->setContentsMargins(m.hMargin, m.vMargin, m.hMargin, m.vMargin);
    parts.contentLayout->setSpacing(m.spacing);
    for (WelcomeCardGrid *grid : {parts.commandGrid, parts.modeGrid, parts.recentGrid}) {
        if (grid)
            grid->setSpacing(m.spacing);
    }
    parts.logo->setFixedSize(m.logoSide, m.logoSide);
    // Scaled to twice the side for a pixel ratio of 2: a side of 40 gives at most 80 x 80 pixels,
    // shown as 40 units. A missing logo stays a null pixmap.
    QPixmap scaled = parts.logo96.isNull() ? QPixmap()
                                           : parts.logo96.scaled(2 * m.logoSide, 2 * m.logoSide, Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(2);
    parts.logo->setPixmap(scaled);
    // The label's own sheet overrides the 36 px of the page's sheet; clearing it in a roomy window
    // brings those 36 px back.
    parts.brandName->setStyleSheet(m.compact ? QStringLiteral("font-size:26px;") : QString());
    parts.commandGrid->setCardHeight(m.commandHeight);
    for (QPushButton *button : parts.commandButtons)
        button->setIconSize(QSize(m.commandIcon, m.commandIcon));
    const int scrollBar = parts.scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, parts.scroll);
    // The width the content really gets, limited by its maximum of 1364. With margins of 24 and a
    // 14-unit scroll bar, a viewport of 1000 gives 938, while 1600 gives 1538 and is cut to 1364.
    // The lower bound of 1 keeps a tiny window from giving zero or a negative width.
    const int available = std::clamp(size.width() - 2 * m.hMargin - scrollBar, 1, parts.content->maximumWidth());
    // 13 is one less than the 14-unit gap between the rows. Rows of 300 and 200 need 514: at 514
    // they stay side by side, at 513 they stack.
    if (available <= parts.row1->sizeHint().width() + parts.row2->sizeHint().width() + 13) {
        parts.commandsBox->setDirection(QBoxLayout::TopToBottom);
        parts.commandsBox->setSpacing(6);
    } else {
        parts.commandsBox->setDirection(QBoxLayout::LeftToRight);
        parts.commandsBox->setSpacing(14);
    }
    // Height left after both margins, the header, the commands and the two gaps below those. For
    // example, 900 - 2 * 22 - 2 * 14 - 60 - 64 = 704. The commands must already have their
    // direction, since stacked rows make the header taller.
    int remaining = size.height() - 2 * m.vMargin - 2 * m.spacing - parts.header->preferredHeight(available)
                    - parts.commandGrid->heightFor(available, m.commandHeight);
    if (parts.recentGrid)
        remaining = fitRecentProjects(parts, m, available, remaining);
    // The mode cards are sized last, from whatever height is left. It may be negative in a low
    // window, where the scroll area takes over.
    parts.modeGrid->setCardHeight(parts.modeGrid->fittingCardHeight(available, remaining, m.modeMinHeight, 234));
}

} // namespace

// Keeps a reference to the window, which must outlive this object.
WelcomePage::WelcomePage(MainWindow &shell)
    : window(shell)
{}

// Builds a new page on each call and returns it without a parent, so the caller has to place it in
// a widget that will own it. Parts is filled from the top of the page down, and the steps rely on
// that: the header needs the brand and commands, and the recent projects need contentLayout.
QWidget *WelcomePage::welcomePage()
{
    const bool light = isLightTheme();
    const HomeColours colours = homeColours();
    HomeParts parts;

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("welcomePage"));
    page->setStyleSheet(colours.sheet);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    parts.scroll = new WelcomeScrollArea;
    parts.scroll->setObjectName(QStringLiteral("homeScroll"));
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->setFrameShape(QFrame::NoFrame);

    auto *surface = new WelcomeSurface(light);
    surface->setObjectName(QStringLiteral("homeSurface"));
    parts.surfaceLayout = new QVBoxLayout(surface);
    parts.surfaceLayout->setContentsMargins(24, 22, 24, 22);

    parts.content = new QWidget(surface);
    parts.content->setObjectName(QStringLiteral("homeContent"));
    parts.content->setMinimumWidth(0);
    // fitHome reads this maximum back as the upper limit for its widths, so the number is kept in
    // one place.
    parts.content->setMaximumWidth(1364);
    // Vertically the content does not grow past its size hint; spare height goes to the stretch at
    // the bottom of the surface.
    parts.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    surface->setContent(parts.content);
    parts.contentLayout = new QVBoxLayout(parts.content);
    parts.contentLayout->setContentsMargins(0, 0, 0, 0);
    parts.contentLayout->setSpacing(14);

    QWidget *brand = brandRow(parts);
    QWidget *commands = smallCommands(window, parts);
    parts.header = new WelcomeHeader(brand, commands);
    parts.contentLayout->addWidget(parts.header);
    parts.commandGrid = commandCards(window, colours, parts.commandButtons);
    parts.contentLayout->addWidget(parts.commandGrid);
    parts.modeGrid = modeCards(window, colours, light);
    parts.contentLayout->addWidget(parts.modeGrid);
    addRecentProjects(window, colours, parts);

    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch();
    // The content has the sole stretch factor, so it takes the full width up to its maximum, and
    // the side stretches share the rest. In 1552 units, 1364 go to the content and 94 to each
    // side.
    centre->addWidget(parts.content, 1);
    centre->addStretch();
    parts.surfaceLayout->addLayout(centre);
    parts.surfaceLayout->addStretch();
    parts.scroll->setWidget(surface);
    pageLayout->addWidget(parts.scroll);

    QPointer<QWidget> guard(page);
    // The handler holds its own copy of parts with raw pointers, so it is set after the last field
    // is filled. The guard becomes null when the page is destroyed, which keeps a late resize from
    // touching deleted widgets.
    parts.scroll->setViewportSizeHandler([guard, parts](QSize size) {
        if (guard)
            fitHome(parts, size);
    });
    return page;
}

// Replaces the home page in place, so a new theme, language or recent list shows, and leaves the
// user on the page they were on.
void WelcomePage::rebuildWelcomePage()
{
    QStackedWidget *stack = window.centralStack();
    if (!stack)
        return;
    // Removing and inserting pages changes the current one for a moment; with signals blocked,
    // listeners of the stack do not react to those steps.
    const QSignalBlocker blocker(stack);
    QWidget *old = stack->widget(HomePage);
    // Remembered before the removal, because removeWidget makes another page current.
    QWidget *current = stack->currentWidget();
    if (old)
        stack->removeWidget(old);
    QWidget *fresh = welcomePage();
    // Goes in at the same index, so the pages after it keep theirs.
    stack->insertWidget(HomePage, fresh);
    // If the home page was showing, or the stack was empty, the new page is shown; otherwise the
    // earlier page comes back.
    stack->setCurrentWidget(current == old || !current ? fresh : current);
    // removeWidget does not delete the page. Deletion waits for the event loop, so a widget of the
    // old page that is still handling a signal is not destroyed under it.
    if (old)
        old->deleteLater();
}

// Tries three cases in order: a schematic on screen, a circuit on screen, then an ordinary
// project. The first two need the page to be the current one; one merely open in the background
// does not count.
void WelcomePage::goHome()
{
    QStackedWidget *stack = window.centralStack();
    ArduinoPage &arduinoPage = window.arduinoPage();
    // A schematic page only gives way to the home page; the project stays open.
    if (arduinoPage.schematicEditor() && stack && stack->currentWidget() == arduinoPage.schematicEditor()) {
        stack->setCurrentIndex(HomePage);
        // closeProject is not reached on this path, so the title is reset here.
        window.setWindowTitle(QStringLiteral("Kelvaris"));
        return;
    }
    // The Arduino page closes itself through its own handlers.
    if (arduinoPage.circuitWorkspace() && stack && stack->currentWidget() == arduinoPage.circuitWorkspace()) {
        // This just sends the request; whether and when the page changes is up to the handlers
        // connected to it.
        emit arduinoPage.circuitWorkspace()->closeRequested();
        return;
    }
    // Closing shows the home page; a cancelled save question stays here.
    window.project().closeProject();
}

} // namespace studio
