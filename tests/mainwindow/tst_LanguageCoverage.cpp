// Every text the studio translates has an English entry: the literals of
// the sources' tr()/translate()/lookup() calls, the tables that pass through
// translate() at run time (command catalogues, the EV3 command reference, the
// field catalogue, the Arduino parts with their pins and controls, the sensor
// kinds), and the web pages' own texts. An entry keeps the source's
// placeholders.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentDefinition.h"
#include "devices/SensorCatalog.h"
#include "editor/Ev3CommandHelp.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

QJsonObject english()
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("messages"_L1).toObject();
}

// The studio's lookup: exact, then the core without outer white space, then
// with inner runs of white space made one blank.
QString entryFor(const QJsonObject &messages, const QString &text)
{
    const QString exact = messages.value(text).toString();
    if (!exact.isEmpty())
        return exact;
    const QString core = text.trimmed();
    const QString found = messages.value(core).toString();
    return found.isEmpty() ? messages.value(core.simplified()).toString() : found;
}

QString unescapeC(const QString &text)
{
    if (!text.contains(u'\\'))
        return text;
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return QString::fromUtf8(out);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Russian literals of tr()/translate()/lookup() calls in one source
// folder, adjacent literals joined as the compiler joins them.
QStringList sourceKeys(const QString &folder)
{
    static const QRegularExpression call(
        uR"re(\b(?:tr|translate|lookup)\s*\(\s*(?:QStringLiteral\(|QString::fromUtf8\(|u8)?\s*((?:(?:u8|u)?"(?:[^"\\\n]|\\.)*"\s*)+))re"_s);
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    QStringList keys;
    QStringList files;
    if (QFileInfo(folder).isFile())
        files << folder;
    for (QDirIterator it(folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    for (const QString &path : std::as_const(files)) {
        const QString text = readText(path);
        for (auto m = call.globalMatch(text); m.hasNext();) {
            QString key;
            for (auto l = literal.globalMatch(m.next().captured(1)); l.hasNext();)
                key += unescapeC(l.next().captured(1));
            if (key.contains(cyrillic) && !keys.contains(key))
                keys << key;
        }
    }
    return keys;
}

// The Russian string literals of the pages' scripts (comments left out); an
// HTML fragment gives its data-label texts.
QStringList pageKeys()
{
    static const QRegularExpression comment(uR"re(^\s*//.*$)re"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression literal(uR"re('((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`((?:[^`\\]|\\.)*)`)re"_s);
    static const QRegularExpression label(uR"re(data-label=\\?"([^"\\]*)\\?")re"_s);
    // Default contents of a new node, the user's to change.
    static const QSet<QString> content{u"Привет"_s};
    QStringList keys;
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/resources/blocks"), {u"*.js"_s}, QDir::Files);
    while (it.hasNext()) {
        QString text = readText(it.next());
        text.remove(comment);
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            QString value;
            for (int i = 1; i <= 3 && value.isEmpty(); ++i)
                value = match.captured(i);
            QStringList found;
            if (value.contains(u'<'))
                for (auto l = label.globalMatch(value); l.hasNext();)
                    found << l.next().captured(1);
            else
                found << value;
            for (const QString &key : found)
                if (key.contains(cyrillic) && !content.contains(key) && !keys.contains(key))
                    keys << key;
        }
    }
    return keys;
}

// Categories (each part of "a / b"), subcategories and descriptions of the
// installation's command catalogues.
QStringList catalogueKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    for (const char *name : {"nxt/commands.json", "quelta/commands.json", "spike/commands.json",
                             "spike/commands-pybricks.json"}) {
        const QJsonDocument document =
            QJsonDocument::fromJson(readText(QStringLiteral(KV_SOURCE_DIR "/resources/") + QLatin1String(name)).toUtf8());
        const QJsonArray entries =
            document.isArray() ? document.array() : document.object().value("commands"_L1).toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            for (const char *key : {"category", "subcategory"})
                for (const QString &part : entry.value(QLatin1String(key)).toString().split(u" / "_s))
                    add(part);
            add(entry.value("description"_L1).toString());
        }
    }
    return keys;
}

// The EV3 command reference as built: titles, categories and each line of
// the texts its help page and tool tips show. Code (signatures, snippets,
// examples) is the pupil's to read as written.
QStringList ev3CommandKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        for (const QString &line : text.split(u'\n')) {
            const QString key = line.trimmed();
            if (key.contains(cyrillic) && !keys.contains(key))
                keys << key;
        }
    };
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable())
        for (const QString &text : {entry.title, entry.category, entry.sensorCategory, entry.sensorGroup,
                                    entry.description, entry.parameters, entry.returns, entry.notes})
            add(text);
    return keys;
}

// The titles of the field catalogue's entries.
QStringList fieldCatalogueKeys()
{
    QStringList keys;
    const QJsonArray entries =
        QJsonDocument::fromJson(readText(QStringLiteral(KV_SOURCE_DIR "/resources/fields/catalog.json")).toUtf8()).array();
    for (const QJsonValue &entry : entries) {
        const QString title = entry.toObject().value("title"_L1).toString();
        if (title.contains(cyrillic) && !keys.contains(title))
            keys << title;
    }
    return keys;
}

// The parts' titles, categories and notes, their pins' labels (the pin
// tool tips show them) and the captions and units of their controls; a
// caption that an entry with placeholders forms ("Секция 1") is read as
// that entry.
QStringList componentKeys()
{
    QList<QRegularExpression> formed;
    const QJsonObject messages = english();
    static const QRegularExpression placeholder(uR"re(%\d)re"_s);
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!it.key().contains(placeholder))
            continue;
        QStringList parts = it.key().split(placeholder);
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        formed << QRegularExpression(u"^"_s + parts.join(u".+"_s) + u"$"_s);
    }
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    for (const arduino::ComponentDefinition &d : arduino::componentCatalog()) {
        for (const QString &text : {d.title, d.category, d.note})
            add(text);
        for (const arduino::PinDefinition &pin : d.pins)
            add(pin.label);
        for (const arduino::ComponentControl &control : arduino::componentControls(d, d.defaults)) {
            add(control.unit);
            if (std::none_of(formed.cbegin(), formed.cend(),
                             [&](const QRegularExpression &re) { return re.match(control.label).hasMatch(); }))
                add(control.label);
        }
    }
    return keys;
}

QStringList sensorKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    const QList<QJsonObject> robots{
        {{"platform", "ev3"}, {"controller", "EV3"}}, {{"platform", "ev3"}, {"controller", "NXT"}},
        {{"platform", "ev3"}, {"controller", "SPIKE"}}, {{"platform", "quelta"}, {"controller", "T2"}},
        {{"platform", "vex"}, {"controller", "IQ2"}}};
    for (const QJsonObject &robot : robots) {
        for (const SensorKind &kind : sensorCatalog(robot)) {
            add(kind.title);
            add(kind.hint);
            for (const SensorMode &mode : kind.modes)
                add(mode.title);
        }
    }
    return keys;
}

} // namespace

class LanguageCoverageTest : public QObject
{
    Q_OBJECT
    QJsonObject messages;

private slots:
    void initTestCase()
    {
        // The parts' pins as the installation's pictures place them.
        arduino::setAppearanceSearchFoldersForTesting({QStringLiteral(KV_STAGE_DIR "/resources/arduino/components")});
        messages = english();
        QVERIFY(!messages.isEmpty());
    }

    void everyTextHasAnEnglishEntry_data()
    {
        QTest::addColumn<QStringList>("keys");
        const QDir sources(QStringLiteral(KV_SOURCE_DIR "/src"));
        for (const QString &folder : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(qPrintable(u"tr() in src/"_s + folder)) << sourceKeys(sources.filePath(folder));
        QTest::newRow("tr() in src/main.cpp") << sourceKeys(QStringLiteral(KV_SOURCE_DIR "/src/main.cpp"));
        QTest::newRow("command catalogues") << catalogueKeys();
        QTest::newRow("EV3 command reference") << ev3CommandKeys();
        QTest::newRow("field catalogue") << fieldCatalogueKeys();
        QTest::newRow("Arduino parts") << componentKeys();
        QTest::newRow("sensor kinds") << sensorKeys();
        QTest::newRow("web pages") << pageKeys();
    }
    void everyTextHasAnEnglishEntry()
    {
        QFETCH(QStringList, keys);
        static const QRegularExpression placeholder(uR"re(%\d)re"_s);
        QStringList missing;
        QStringList broken;
        for (const QString &key : keys) {
            const QString entry = entryFor(messages, key);
            if (entry.isEmpty()) {
                missing << key;
                continue;
            }
            QStringList want;
            QStringList have;
            for (auto m = placeholder.globalMatch(key); m.hasNext();)
                want << m.next().captured();
            for (auto m = placeholder.globalMatch(entry); m.hasNext();)
                have << m.next().captured();
            want.sort();
            have.sort();
            if (want != have || entry.contains(cyrillic))
                broken << key + u" → "_s + entry;
        }
        // For translators: the missing texts as JSON members to fill in.
        const QString list = qEnvironmentVariable("KV_MISSING_TEXTS");
        if (!list.isEmpty() && !missing.isEmpty()) {
            QFile out(list);
            if (out.open(QIODevice::Append)) {
                for (const QString &key : std::as_const(missing))
                    out.write(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact) + '\n');
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"no English entry for:\n"_s + missing.join(u'\n')));
        QVERIFY2(broken.isEmpty(), qPrintable(u"entries that lose a placeholder or keep Cyrillic:\n"_s + broken.join(u'\n')));
    }

    // The scanner finds what it is meant to find.
    void scannerReadsCallsAsTheCompilerJoinsThem()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"a.cpp"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x = Localization::tr(\"Первая \"\n  \"строка\\n\");\n"
                   "y = Localization::translate(QStringLiteral(\"Вторая\"));\n"
                   "z = tr(\"ascii\"); w = Localization::lookup(QStringLiteral(\"Свой ключ\"));\n");
        file.close();
        QCOMPARE(sourceKeys(dir.path()), (QStringList{u"Первая строка\n"_s, u"Вторая"_s, u"Свой ключ"_s}));
    }
};

QTEST_MAIN(LanguageCoverageTest)
#include "tst_LanguageCoverage.moc"
