/*
 * Builds the list behind the editor's completion popup. completionWords gathers the words of the
 * dialect from fixed lists, the catalogue or the EV3 tables and the port names, then removes
 * repeats and sorts. buildCompletionModel looks up a help record for each word and completionItem
 * turns the two into a row: command, port or plain word. Icons come from completionIcon, which
 * shares its pixmaps through the global QPixmapCache.
 */
#include "editor/CompletionModel.h"

#include "core/Localization.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CommandIcons.h"
#include "editor/DialectScanners.h"
#include "editor/Ev3CommandPage.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPixmapCache>
#include <QStandardItemModel>

#include <algorithm>

namespace studio {

namespace {

// Splits at single spaces, so a literal continued on the next source line needs a space before its
// closing quote; without it the last and first words would fuse into one.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '));
}

const char *const pythonWords =
    "False None True and as assert async await break case class continue def del elif else except finally for from "
    "global if import in is lambda match nonlocal not or pass raise return try while with yield abs all any bool dict "
    "enumerate float input int len list max min print range reversed round set sorted str sum tuple zip";
const char *const cppWords =
    "alignas alignof auto bool break case catch char class const constexpr continue default delete do double else enum "
    "extern false float for if inline int long namespace new nullptr operator private protected public return short "
    "signed sizeof static struct switch template this throw true try typedef typename union unsigned using virtual void "
    "volatile while byte word String uint8_t uint16_t uint32_t";
const char *const ev3Words = "return while if else for int double void bool class struct const auto true false";

const char *const nxcWords =
    "task repeat until while for if else return int float string bool byte char long const mutex true false start stop "
    "switch case break continue void OUT_A OUT_B OUT_C OUT_AB OUT_AC OUT_BC OUT_ABC IN_1 IN_2 IN_3 IN_4 BTNLEFT "
    "BTNRIGHT BTNCENTER BTNEXIT";

} // namespace

namespace {

// The words offered for the language: its keywords, the catalogue's
// commands (or the EV3 calls) and the ports, once each, sorted without case.
QStringList completionWords(const QStringList &portNames, const QJsonArray *commands, bool nxc, bool catalogueCpp,
                            bool basic)
{
    // A catalogue starts the list with the Python words whatever the dialect flags say, and the
    // flags then add to or take from it. Without a catalogue the EV3 calls, words and types are
    // the start.
    QStringList list;
    if (commands) {
        list = words(pythonWords);
        for (const QJsonValue &value : *commands) {
            const QJsonObject entry = value.toObject();
            const QString name = commandName(entry);
            // An entry without a signature is left out at this stage; the C++, NXC and BASIC
            // branches below add names without asking for one.
            if (name.isEmpty() || commandSignature(entry).isEmpty())
                continue;
            list.append(name);
            // A dotted command also offers its owner: "motor.run" adds "motor", so the part before
            // the dot can be completed by itself. The many repeats this makes are removed at the
            // end.
            if (name.contains(QLatin1Char('.')))
                list.append(name.section(QLatin1Char('.'), 0, 0));
        }
    } else {
        list = ev3CommandCallNames() + words(ev3Words) + ev3TypeWords();
    }
    if (catalogueCpp) {
        list += words(cppWords);
        if (commands) {
            for (const QJsonValue &value : *commands) {
                const QString name = commandName(value.toObject());
                if (!name.isEmpty())
                    list.append(name);
            }
        }
    }
    if (nxc) {
        // Takes back Python words that came in with the catalogue's start list. NXC's own
        // lower-case "true" and "false" are added just after and are not touched, as removeAll()
        // is case-sensitive.
        for (const char *w : {"def", "import", "True", "False", "None"})
            list.removeAll(QString::fromLatin1(w));
        list += words(nxcWords);
        if (commands) {
            for (const QJsonValue &value : *commands) {
                const QJsonObject entry = value.toObject();
                const QJsonValue name = entry.value(QLatin1String("name"));
                // Uses the raw "name", or the "id" when the name is not a string, rather than
                // commandName(). A word that differs from commandName() finds no help record later
                // and becomes a plain row.
                list.append(name.isString() ? name.toString() : entry.value(QLatin1String("id")).toString());
            }
        }
    }
    if (basic) {
        list += QString::fromLatin1(basicKeywords).split(QLatin1Char(' '));
        if (commands) {
            for (const QJsonValue &value : *commands)
                list.append(commandName(value.toObject()));
        }
    }
    list += portNames;
    // Only exact repeats go: "True" and "true" both stay. They compare equal in the sort below,
    // and stable_sort leaves them in the order in which they were added.
    list.removeDuplicates();
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

// Foregrounds of the rows: mono for commands when command colours are off, also used to tint their
// icons; port for port names; word for the rest.
struct CompletionColours
{
    QColor mono;
    QColor port;
    QColor word;
};

// The row of one word: a command with its title, icon and help, a port
// name, or a plain word.
QStandardItem *completionItem(const QString &word, const Ev3CommandHelp &record, const QStringList &portNames,
                              const CompletionColours &colours, bool light, bool colouredCommands)
{
    const QColor &mono = colours.mono;
    auto *item = new QStandardItem;
    // The visible text of a command row carries a translated title, so the word to insert is kept
    // apart in this role.
    item->setData(word, Qt::UserRole);
    item->setEditable(false);
    // An empty record name means that no command was found. The port test comes first in effect: a
    // port named like a command is shown as a port, without the command's icon and help.
    if (!record.name.isEmpty() && !portNames.contains(word)) {
        item->setText(word + QStringLiteral("  — ") + Localization::translate(record.title));
        item->setIcon(completionIcon(record, colouredCommands, mono));
        item->setForeground(colouredCommands ? themedCategoryColor(record.color, light) : mono);
        item->setToolTip(record.signature + QLatin1Char('\n') + Localization::translate(record.description));
    } else if (portNames.contains(word)) {
        item->setText(word);
        item->setForeground(colours.port);
        item->setToolTip(Localization::tr("Имя порта из настроек проекта"));
    } else {
        item->setText(word);
        item->setForeground(colours.word);
    }
    return item;
}

} // namespace

// The returned model belongs to parent; with a null parent the caller has to delete it.
QStandardItemModel *buildCompletionModel(QObject *parent, const QStringList &portNames, bool light,
                                         const QJsonArray *commands, bool nxc, bool colouredCommands, bool catalogueCpp,
                                         bool basic)
{
    const QStringList list = completionWords(portNames, commands, nxc, catalogueCpp, basic);
    QHash<QString, Ev3CommandHelp> records;
    if (commands) {
        for (const QJsonValue &value : *commands) {
            const QJsonObject entry = value.toObject();
            // Keyed by commandName(); when two entries share a name, the later one replaces the
            // earlier and supplies title, icon and help.
            records.insert(commandName(entry), helpFromCatalogEntry(entry));
        }
    }
    const CompletionColours colours{themeColor("#ececf0", "#20312d", light), themeColor("#f0ce80", "#875e0e", light),
                                    themeColor("#c6b0e8", "#8250a8", light)};
    auto *model = new QStandardItemModel(parent);
    for (const QString &word : list) {
        // BASIC commands are added above without a test for an empty name, so an empty word can
        // get this far.
        if (word.isEmpty())
            continue;
        const Ev3CommandHelp record = commands ? records.value(word) : ev3HelpForIdentifier(word);
        model->appendRow(completionItem(word, record, portNames, colours, light, colouredCommands));
    }
    return model;
}

QIcon completionIcon(const Ev3CommandHelp &record, bool coloured, const QColor &mono)
{
    const QString key = record.sensorCategory.isEmpty() ? record.category : record.sensorCategory;
    // The key has to name everything that changes the pixels. For a silhouette that is the tint:
    // an opaque #20312d gives a key ending in "|#ff20312d", so the two themes do not share one. A
    // change to the size or the drawing needs a new key too.
    const QString cacheKey = QStringLiteral("Kelvaris/completionIcon/20/") + key + QLatin1Char('|')
                             + (coloured ? QStringLiteral("colour") : mono.name(QColor::HexArgb));
    QPixmap pixmap;
    // The cache may drop a pixmap at any time, so a miss is normal and simply leads to drawing it
    // again.
    if (QPixmapCache::find(cacheKey, &pixmap))
        return QIcon(pixmap);
    pixmap = commandIcon(record, 20).pixmap(20, 20, QIcon::Normal, QIcon::Off);
    if (!coloured) {
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgba(mono.red(), mono.green(), mono.blue(), qAlpha(row[x]));
        }
        pixmap = QPixmap::fromImage(image);
    }
    QPixmapCache::insert(cacheKey, pixmap);
    return QIcon(pixmap);
}

} // namespace studio
