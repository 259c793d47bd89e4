// The EV3 help, the editor's completion and EV3 Python's commands.json agree
// exactly with the library table that runtime/ev3.h is held to
// (src/core/EV3Library.def).

#include "editor/CompletionModel.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTest>

using namespace studio;

namespace {

// One function row of EV3Library.def. Overloads are separate rows with the same name, told apart
// by their parameters.
struct LibraryFunction
{
    QString name;
    QString parameters;
    bool python = false;
    bool alias = false;
};

// Builds the list by including the table with macros that keep the wanted columns. Types and
// constants expand to nothing but still need a definition, and the #undef lines let libraryTypes
// define the same macros its own way. The list is static, so the returned reference stays valid.
const QList<LibraryFunction> &libraryFunctions()
{
    static const QList<LibraryFunction> list = {
#define EV3_TYPE(word, type)
#define EV3_CONSTANT(cppType, spelling, value)
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)                                                 \
    {QStringLiteral(#name), QString::fromUtf8(parameters), python == 1, false},
#define EV3_ALIAS(name, result, parameters, python, least, fullest)                                                    \
    {QStringLiteral(#name), QString::fromUtf8(parameters), python == 1, true},
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
    };
    return list;
}

// The same table again, this time keeping only the type words; functions, aliases and constants
// expand to nothing.
QStringList libraryTypes()
{
    return {
#define EV3_TYPE(word, type) QStringLiteral(#word),
#define EV3_CONSTANT(cppType, spelling, value)
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
    };
}

// Aliases count as library names too.
bool isLibraryName(const QString &name)
{
    for (const LibraryFunction &f : libraryFunctions())
        if (f.name == name)
            return true;
    return false;
}

// Help entries that are no library function: the task keyword, the standard
// library's functions and the SharedValue type.
bool isLanguageEntry(const Ev3CommandHelp &entry)
{
    // The entries named here are exempt from the table checks. Any other help entry without a
    // table row makes helpAgreesWithTable fail.
    return entry.name == QLatin1String("task") || entry.name == QLatin1String("round")
           || entry.name.startsWith(QLatin1String("std::")) || entry.name == QLatin1String("SharedValue");
}

// The parameter names of a list as the help writes it ("port, brake = true").
QStringList parameterNames(const QString &parameters)
{
    QStringList names;
    // Holds the text of the current parameter up to the next separating comma.
    QString depthless;
    int depth = 0;
    bool quoted = false;
    for (const QChar c : parameters) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('('))
            ++depth;
        if (!quoted && c == QLatin1Char(')'))
            --depth;
        // Only a comma outside parentheses and quotes separates parameters, so "port, text =
        // \"a,b\", f = g(1, 2)" gives port, text and f.
        if (c == QLatin1Char(',') && depth == 0 && !quoted) {
            // Cuts off the default value: "brake = true" gives "brake".
            names.append(depthless.section(QLatin1Char('='), 0, 0).trimmed());
            depthless.clear();
        } else {
            depthless += c;
        }
    }
    // The last parameter has no comma after it. A blank list gives no names at all.
    if (!depthless.trimmed().isEmpty())
        names.append(depthless.section(QLatin1Char('='), 0, 0).trimmed());
    return names;
}

} // namespace

class Ev3LibraryTest : public QObject
{
    Q_OBJECT

private slots:
    // Each library command is one help entry with its signature, and each
    // help entry of the library is one table line.
    void helpAgreesWithTable()
    {
        // Counts the help entries for each overload. The key is the name, an opening parenthesis
        // and the parameters, and the check after the loop must build it the same way.
        QHash<QString, int> matched;
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            if (isLanguageEntry(entry))
                continue;
            const QString call = ev3CommandCallName(entry);
            int found = 0;
            for (const LibraryFunction &f : libraryFunctions()) {
                // The name alone would match every overload, so the whole signature has to agree,
                // default values included.
                if (!f.alias && f.name == call
                    && entry.signature == f.name + QLatin1Char('(') + f.parameters + QLatin1Char(')')) {
                    ++found;
                    ++matched[f.name + QLatin1Char('(') + f.parameters];
                }
            }
            QVERIFY2(found == 1, qPrintable(entry.name + QStringLiteral(": ") + entry.signature));
        }
        // The opposite direction: a function without help counts 0 and one described twice counts
        // 2, and both fail.
        for (const LibraryFunction &f : libraryFunctions())
            if (!f.alias)
                QVERIFY2(matched.value(f.name + QLatin1Char('(') + f.parameters) == 1, qPrintable(f.name));
        // An alias must have no help of its own; an entry with an empty name is how the lookup
        // reports that.
        for (const LibraryFunction &f : libraryFunctions())
            if (f.alias)
                QVERIFY2(findEv3CommandHelp(f.name).name.isEmpty(),
                         qPrintable(f.name + QStringLiteral(" is in the help")));
    }

    // Each parameter of a command has its meaning in the help, in order.
    void helpExplainsEachParameter()
    {
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            if (isLanguageEntry(entry))
                continue;
            const QString call = ev3CommandCallName(entry);
            // Strips the name and both parentheses: for "f(x)" mid(2) gives "x)" and chopped(1)
            // gives "x". This relies on the signature starting with the call name, which
            // helpAgreesWithTable checks.
            const QString list = entry.signature.mid(call.size() + 1).chopped(1);
            const QStringList names = parameterNames(list);
            if (names.isEmpty()) {
                // A command without parameters carries this fixed sentence, not an empty text.
                QCOMPARE(entry.parameters, QStringLiteral("Аргументов нет."));
                continue;
            }
            QStringList explained;
            // Each line reads "name — meaning", and the part before the first dash must repeat the
            // parameter name. Comparing whole lists also checks order and number.
            for (const QString &line : entry.parameters.split(QLatin1Char('\n')))
                explained.append(line.section(QStringLiteral(" — "), 0, 0).trimmed());
            QVERIFY2(explained == names,
                     qPrintable(entry.name + QStringLiteral(": ") + explained.join(QLatin1Char(','))));
        }
    }

    // The editor offers the table's commands and types, and no EV3 name
    // outside it.
    void completionAgreesWithTable()
    {
        QObject owner;
        QStandardItemModel *model = buildCompletionModel(&owner, {}, false, nullptr, false, true, false, false);
        // A set, because one word may stand in several rows. The word is read from the item's user
        // data, not from its display text.
        QSet<QString> offered;
        for (int row = 0; row < model->rowCount(); ++row)
            offered.insert(model->item(row)->data(Qt::UserRole).toString());
        QSet<QString> language;
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable())
            if (isLanguageEntry(entry))
                language.insert(ev3CommandCallName(entry));
        // Words of the language that may be offered beside the table's names. A keyword newly
        // added to the completion has to be added here as well.
        const QStringList keywords =
            QStringLiteral("return while if else for int double void bool class struct const auto true false")
                .split(QLatin1Char(' '));
        const QStringList types = libraryTypes();
        for (const QString &word : std::as_const(offered))
            QVERIFY2(isLibraryName(word) || types.contains(word) || language.contains(word) || keywords.contains(word),
                     qPrintable(word));
        // The opposite direction: nothing in the table's types may be left out of the completion.
        for (const QString &type : types)
            QVERIFY2(offered.contains(type), qPrintable(type));
        // Help entries of this one category are not required to be offered.
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable())
            if (entry.category != QStringLiteral("Отладка 2D"))
                QVERIFY2(offered.contains(ev3CommandCallName(entry)), qPrintable(entry.name));
    }

    // commands.json lists exactly the table's EV3 Python commands, each with
    // its help entry and a C++ name of the table.
    void pythonCommandsAgreeWithTable()
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python/commands.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A file that does not parse gives an empty array, which the final comparison catches as
        // long as the table has Python commands.
        const QJsonArray commands = QJsonDocument::fromJson(file.readAll()).array();
        QStringList listed;
        for (const QJsonValue &value : commands) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value(QLatin1String("name")).toString();
            // The lowering takes UseSensor itself: a declaration, not a call.
            if (name == QLatin1String("UseSensor"))
                continue;
            listed.append(name);
            // The C++ name may be an alias, since isLibraryName accepts both kinds.
            QVERIFY2(isLibraryName(entry.value(QLatin1String("cpp")).toString()), qPrintable(name));
            const QString catalog = entry.value(QLatin1String("catalog")).toString();
            QCOMPARE(catalog, name);
        }
        QStringList python;
        // Overloads share one Python name, so it is taken once. The names from the file are not
        // merged, so a command listed twice there fails the comparison.
        for (const LibraryFunction &f : libraryFunctions())
            if (f.python && !python.contains(f.name))
                python.append(f.name);
        // Sorting both lists leaves the order of the file and of the table free.
        std::sort(listed.begin(), listed.end());
        std::sort(python.begin(), python.end());
        QCOMPARE(listed, python);
    }
};

QTEST_MAIN(Ev3LibraryTest)
#include "tst_Ev3Library.moc"
