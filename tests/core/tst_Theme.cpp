/*
 * Checks the theme from the stored choice to the finished look: reading and writing the mode and
 * accent settings, then what applyTheme sets on the application, which is style, font, palette, a
 * property and the style sheet. The settings live in a temporary profile, so the user's own choice
 * is neither read nor overwritten. The cases share one QApplication, so a theme stays in force
 * until the next applyTheme or setPalette replaces it. The lightness case therefore resets the
 * remembered answer before it installs its own palette.
 */
#include "core/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

class ThemeTest : public QObject
{
    Q_OBJECT
private slots:
    // The names and the path must be set before the first QSettings object is made, since that is
    // when it settles on its file.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QVERIFY(m_profile.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    }

    // Mode 1 is light, 2 is dark and 0 is everything else. An invalid QVariant means the key is
    // absent. Matching is exact, so "Light" falls back to 0 and "Blue" to the green accent.
    void settings_data()
    {
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<QVariant>("accent");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("blue");
        QTest::newRow("absent") << QVariant() << QVariant() << 0 << false;
        QTest::newRow("light blue") << QVariant("light") << QVariant("blue") << 1 << true;
        QTest::newRow("dark green") << QVariant("dark") << QVariant("green") << 2 << false;
        QTest::newRow("capitals") << QVariant("Light") << QVariant("Blue") << 0 << false;
        QTest::newRow("system") << QVariant("system") << QVariant("red") << 0 << false;
    }
    void settings()
    {
        QFETCH(QVariant, theme);
        QFETCH(QVariant, accent);
        QFETCH(int, mode);
        QFETCH(bool, blue);
        QSettings s;
        // The rows share one profile, so a value from the row before would otherwise show in
        // "absent".
        s.clear();
        if (theme.isValid())
            s.setValue("ui/theme", theme);
        if (accent.isValid())
            s.setValue("ui/accent", accent);
        // s need not be synced first, because QSettings objects for the same file within a process
        // share their data.
        QCOMPARE(themeMode(), mode);
        QCOMPARE(isBlueAccentSetting(), blue);
    }

    void writesSettings()
    {
        // The unknown mode 7 is stored as "system". In the same way only accent 1 is stored as
        // "blue", and 5 becomes "green".
        const std::pair<int, const char *> modes[] = {{1, "light"}, {2, "dark"}, {0, "system"}, {7, "system"}};
        for (const auto &[mode, text] : modes) {
            setThemeMode(mode);
            QCOMPARE(QSettings().value("ui/theme").toString(), QString(text));
        }
        setAccent(1);
        QCOMPARE(QSettings().value("ui/accent").toString(), QString("blue"));
        setAccent(5);
        QCOMPARE(QSettings().value("ui/accent").toString(), QString("green"));
    }

    // One row for each pair of theme and accent, and one for an unknown accent, which must match
    // light green. tabText repeats the accent colour in the light rows and the normal text colour
    // in the dark ones.
    void appliesTheme_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("accent");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlight");
        QTest::addColumn<QString>("highlightedText");
        QTest::addColumn<QString>("accentColour");
        QTest::addColumn<QString>("muted");
        QTest::addColumn<QString>("tabText");
        QTest::newRow("light green") << true << 0 << "#d9dde3"
                                     << "#20312d"
                                     << "#cfdbcf"
                                     << "#20312d"
                                     << "#174b42"
                                     << "#586b61"
                                     << "#174b42";
        QTest::newRow("dark green") << false << 0 << "#1b1b1f"
                                    << "#ececf0"
                                    << "#30493b"
                                    << "#ffffff"
                                    << "#c1e86b"
                                    << "#b5b5c1"
                                    << "#ececf0";
        QTest::newRow("light blue") << true << 1 << "#d9dfe7"
                                    << "#1d3143"
                                    << "#c8def0"
                                    << "#1d3143"
                                    << "#185c8d"
                                    << "#52677a"
                                    << "#185c8d";
        QTest::newRow("dark blue") << false << 1 << "#1b1b1f"
                                   << "#ececf0"
                                   << "#28465e"
                                   << "#ffffff"
                                   << "#64bdf5"
                                   << "#b5b5c1"
                                   << "#ececf0";
        QTest::newRow("accent 7 is green") << true << 7 << "#d9dde3"
                                           << "#20312d"
                                           << "#cfdbcf"
                                           << "#20312d"
                                           << "#174b42"
                                           << "#586b61"
                                           << "#174b42";
    }
    void appliesTheme()
    {
        QFETCH(bool, light);
        QFETCH(int, accent);
        QFETCH(QString, window);
        QFETCH(QString, text);
        QFETCH(QString, highlight);
        QFETCH(QString, highlightedText);
        QFETCH(QString, accentColour);
        QFETCH(QString, muted);
        QFETCH(QString, tabText);

        // Must come before applyTheme: Qt reports a sheet it cannot parse only as a warning, which
        // would otherwise pass unnoticed.
        QTest::failOnWarning(QRegularExpression("(?i)style ?sheet"));
        applyTheme(light, accent);

        QCOMPARE(isLightTheme(), light);
        QCOMPARE(isBlueAccent(), accent == 1);
        QCOMPARE(qApp->property("studioLightTheme").toBool(), light);
        {
            // The style sheet wraps the style; look at the style beneath it.
            const QString sheet = qApp->styleSheet();
            qApp->setStyleSheet(QString());
            QCOMPARE(qApp->style()->name(), QString("fusion"));
            // Put back because the checks below read the sheet again and polish widgets with it.
            qApp->setStyleSheet(sheet);
        }
        // family returns the name that was asked for, so this holds even where that font is not
        // installed.
        QCOMPARE(QApplication::font().family(), QString("Segoe UI"));
        QCOMPARE(QApplication::font().pointSize(), 10);

        const QPalette p = QApplication::palette();
        // The Disabled group is left out, as its text colour has to differ; it is checked on its
        // own below.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(p.color(group, QPalette::Window).name(), window);
            QCOMPARE(p.color(group, QPalette::Text).name(), text);
            QCOMPARE(p.color(group, QPalette::Highlight).name(), highlight);
            QCOMPARE(p.color(group, QPalette::HighlightedText).name(), highlightedText);
            QCOMPARE(p.color(group, QPalette::Link).name(), accentColour);
        }
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != p.color(QPalette::Active, QPalette::Text));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Base), p.color(QPalette::Active, QPalette::AlternateBase));
        QCOMPARE(accentColor().name(), accentColour);
        QCOMPARE(mutedAccentColor().name(), muted);

        const QString sheet = qApp->styleSheet();
        QVERIFY(!sheet.isEmpty());
        // An @ in the result would be a colour token that was not replaced.
        QVERIFY2(!sheet.contains('@'), qPrintable(sheet));
        QVERIFY(sheet.contains(QString("QTabBar::tab:selected{background:%1; color:%2; border-top:2px solid %3;}")
                                   .arg(themeColorName(light, accent == 1, "#cfdbcf", "#303036", "#c8def0", "#303036"),
                                        tabText, accentColour)));
        // The four colours are ordered light green, dark green, light blue, dark blue.
        const QString primary = themeColorName(light, accent == 1, "#174b42", "#30493b", "#185c8d", "#28465e");
        // Only the dark themes draw a top border. Dark green gives "background:#30493b;
        // border-top:2px solid #c1e86b;", while light green ends after "background:#174b42; " with
        // the space kept.
        const QString chunk = "QProgressBar::chunk{background:" + primary + "; "
                              + (light ? QString() : "border-top:2px solid " + accentColour + ";") + "}";
        QVERIFY2(sheet.contains(chunk), qPrintable(sheet));
        QVERIFY(sheet.contains("color:#ffffff;}\nQPushButton[primary=\"true\"]:hover"));

        // The sheet parses: styling real widgets raises no warning.
        QTabWidget tabs;
        tabs.addTab(new QLabel("x"), "a");
        QProgressBar bar;
        QPushButton button;
        button.setProperty("primary", true);
        // ensurePolished applies the sheet to a widget without showing it, so a warning about its
        // rules fails the case through failOnWarning above.
        for (QWidget *w : std::initializer_list<QWidget *>{&tabs, &bar, &button})
            w->ensurePolished();
    }

    void everyPairLeavesNoToken()
    {
        for (bool light : {true, false}) {
            for (bool blue : {true, false}) {
                const QString sheet = themeStyleSheet(light, blue);
                QVERIFY(!sheet.contains('@'));
                static const QRegularExpression colour("#[0-9a-f]{6}");
                QVERIFY(colour.match(sheet).hasMatch());
                // A letter right after six digits, as in "#174b42px", would mean that a replaced
                // token ran into the text behind it.
                QVERIFY(!sheet.contains(QRegularExpression("#[0-9a-f]{6}[A-Za-z]")));
            }
        }
    }

    void choosesByThemeAndAccent()
    {
        QCOMPARE(QString(themeChoice(true, false, "lg", "dg", "lb", "db")), QString("lg"));
        QCOMPARE(QString(themeChoice(false, false, "lg", "dg", "lb", "db")), QString("dg"));
        QCOMPARE(QString(themeChoice(true, true, "lg", "dg", "lb", "db")), QString("lb"));
        QCOMPARE(themeColorName(false, true, "lg", "dg", "lb", "db"), QString("db"));
        QPalette p;
        // One call has to set the colour in all three groups, Disabled included.
        setPaletteColor(p, QPalette::Mid, QColor("#123456"));
        for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(p.color(g, QPalette::Mid).name(), QString("#123456"));
    }

    // Qt 6.4 cannot tell the colour scheme: the platform palette seen at the
    // first query decides, and the studio's own palette does not change it.
    void systemLightnessReadOnce()
    {
        // Without the reset, the answer kept from an earlier query would hide the palette set
        // next.
        resetSystemLightnessForTests();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor("#202020"));
        QApplication::setPalette(dark);
        QVERIFY(!systemPrefersLight());
        // Installs a light palette over the dark one, yet the remembered answer has to stay dark.
        applyTheme(true, 0);
        QVERIFY(!systemPrefersLight());

        resetSystemLightnessForTests();
        QPalette bright;
        // 128 already counts as light, while the 32 of #202020 above counts as dark.
        bright.setColor(QPalette::Window, QColor("#808080")); // lightness 128
        QApplication::setPalette(bright);
        QVERIFY(systemPrefersLight());
        applyTheme(false, 0);
        QVERIFY(systemPrefersLight());
    }

private:
    QTemporaryDir m_profile;
};

QTEST_MAIN(ThemeTest)
#include "tst_Theme.moc"
