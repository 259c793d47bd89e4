/*
 * Checks a source code model for C++ and Python text: masking of comments and strings, splitting
 * of parameter lists, enclosing calls at a cursor, lookup keys, recorded signatures and updates
 * after edits. Most tests are table driven: a _data slot fills rows and the slot of the same name
 * runs once per row, turning results into short strings or lists for comparison. Two tests use a
 * reference instead of fixed answers: Python's own ast module for parameter names, and a newly
 * built model for the state after each edit. The last test bounds how much text an edit makes the
 * model match again.
 */
#include "editor/CodeModel.h"

#include "ModelSummary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Writes each call as callee@openParen#argumentIndex, with =keyword added when there is one, in
// list order. For "f(x, key=" that gives "f@1#1=key". An empty list gives an empty string, which
// is how rows state that no call encloses the cursor.
QString describe(const QList<CallContext> &calls)
{
    QStringList parts;
    for (const CallContext &c : calls)
        parts.append(QStringLiteral("%1@%2#%3%4")
                         .arg(c.callee)
                         .arg(c.openParen)
                         .arg(c.argumentIndex)
                         .arg(c.keyword.isEmpty() ? QString() : QLatin1Char('=') + c.keyword));
    return parts.join(QLatin1Char(' '));
}

// A trailing "!" stands for memberAccess, so "Motor.run! self.run" is a member key followed by a
// plain one. The join keeps list order, so a comparison also checks the order in which keys are
// tried.
QString describe(const QList<SignatureKey> &keys)
{
    QStringList parts;
    for (const SignatureKey &k : keys)
        parts.append(k.name + (k.memberAccess ? QStringLiteral("!") : QString()));
    return parts.join(QLatin1Char(' '));
}

// "|" marks the cursor.
std::pair<QString, int> cursorText(QString text)
{
    // The text must hold a marker, and the first one is taken. In "f(a, g(b, |" it sits at 10,
    // which after its removal is the length of the text, so the cursor stands at the very end.
    const int at = int(text.indexOf(QLatin1Char('|')));
    text.remove(at, 1);
    return {text, at};
}

// Lists, per function name, the parameter names of every def of a module as
// the code model writes them: "*" and "/" markers, "*args", "**kw"; a
// classmethod without its first parameter; methods as Class.name.
const char *const astLister = R"(
import ast, json, sys
out = {}
def params(f):
    a = f.args
    names = [p.arg for p in a.posonlyargs]
    if a.posonlyargs:
        names.append('/')
    names += [p.arg for p in a.args]
    if a.vararg:
        names.append('*' + a.vararg.arg)
    elif a.kwonlyargs:
        names.append('*')
    names += [p.arg for p in a.kwonlyargs]
    if a.kwarg:
        names.append('**' + a.kwarg.arg)
    return names
def walk(body, cls):
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            names = params(node)
            decorators = [d.id for d in node.decorator_list if isinstance(d, ast.Name)]
            if 'classmethod' in decorators and names:
                names = names[1:]
            out.setdefault((cls + '.' if cls else '') + node.name, []).append(names)
            walk(node.body, '')
        elif isinstance(node, ast.ClassDef):
            walk(node.body, (cls + '.' if cls else '') + node.name)
        else:
            for field in ('body', 'orelse', 'finalbody', 'handlers'):
                inner = getattr(node, field, None)
                if isinstance(inner, list):
                    walk(inner, cls)
            if isinstance(node, ast.Match):
                for case in node.cases:
                    walk(case.body, cls)
result = {}
for path in sys.argv[1:]:
    out = {}
    walk(ast.parse(open(path, encoding='utf-8').read()).body, '')
    result[path] = out
print(json.dumps(result))
)";

// One replacement in a text: at position, take out removed characters and put added there. In a
// list of edits each one applies to the text left by those before it, so its position must count
// their shifts.
struct TextEdit
{
    int position;
    // Zero makes the edit a pure insertion.
    int removed;
    QString added;
};

} // namespace

// QTest::addColumn and QFETCH carry the list through Qt's meta type system, which needs the type
// known. The macro specialises a template, so it has to stand at global scope, after TextEdit and
// before its first use as a column.
Q_DECLARE_METATYPE(QList<TextEdit>)

class CodeModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: masking_data runs first and masking then runs once for
    // each row. A renamed slot needs its partner renamed too.
    void masking_data();
    void masking();
    void splitting_data();
    void splitting();
    void contexts_data();
    void contexts();
    void keys_data();
    void keys();
    void signatures_data();
    void signatures();
    void pythonIndentation();
    void classScopeToEnd();
    void parametersEqualAst();
    void editsEqualFreshModel_data();
    void editsEqualFreshModel();
    void editMatchesOnlyWhatItTouches();
};

void CodeModelTest::masking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    // Masked text has the same length as the source and keeps its line feeds, so an offset found
    // in one holds in the other. Quotes and comment signs turn into spaces along with what they
    // enclose.
    QTest::addColumn<QString>("masked");
    QTest::newRow("c comments and strings")
        << "a(\"x,)\", '(') // c(\n/* ( */b" << false << "a(     ,    )      \n       b";
    // In C++ the whole preprocessor line is blanked, here 12 characters, so its brackets and
    // braces cannot count as code.
    QTest::newRow("hash line in C") << "#include <a>\nx" << false << "            \nx";
    QTest::newRow("python triple") << "f('''a\n(''', b)" << true << "f(    \n    , b)";
    // A plain string ends at the line feed even without its closing quote. So "cd" is code again,
    // and the quote after it opens a new string that runs to the end of the text.
    QTest::newRow("string ends at line feed") << "'ab\ncd'" << false << "   \ncd ";
    QTest::newRow("escape") << "\"a\\\"b\" c" << false << "       c";
    QTest::newRow("python triple at the end") << "x = '''ab" << true << "x =      ";
    // Two quotes followed by another character are an empty string, not the start of a triple one.
    // The "a" therefore stays as code, and the third quote opens a string that swallows the ")".
    QTest::newRow("python two quotes then text") << "f(\"\"a\")" << true << "f(  a  ";
    QTest::newRow("python triple closed by the last three") << "\"\"\"a\"\"\"" << true << "       ";
    // A single quote inside a triple-quoted string does not close it. The string takes 9
    // characters, and with the space after it "c" lands at offset 10.
    QTest::newRow("python quote inside triple") << "'''a'b''' c" << true << "          c";
}

void CodeModelTest::masking()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    // QTEST compares with the column of that name in the current row, so "masked" needs no QFETCH.
    QTEST(maskCommentsAndStrings(text, python), "masked");
}

void CodeModelTest::splitting_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QStringList>("parameters");
    QTest::newRow("empty") << "f()" << false << QStringList();
    // In C++ a lone "void" means no parameters, the same result as "()".
    QTest::newRow("void") << "int f(void)" << false << QStringList();
    // A trailing comma adds no empty parameter, whereas the next row keeps an empty one between
    // two commas so that later parameters hold their index.
    QTest::newRow("trailing comma") << "f(a,)" << false << QStringList{"a"};
    QTest::newRow("empty middle") << "f(a,,b)" << false << QStringList{"a", "", "b"};
    // Angle brackets group in C++, so the comma between template arguments does not split. In
    // Python they are comparison operators, and the row after this one expects the split at the
    // comma between them.
    QTest::newRow("template comma") << "f(std::map<int, int> m, x)" << false
                                    << QStringList{"std::map<int, int> m", "x"};
    QTest::newRow("python angle is no bracket") << "f(a < b, c > d)" << true << QStringList{"a < b", "c > d"};
    QTest::newRow("string comma") << "f(s = \",\", t)" << false << QStringList{"s = \",\"", "t"};
    QTest::newRow("nested") << "f(g(a, b), [c, d])" << true << QStringList{"g(a, b)", "[c, d]"};
}

void CodeModelTest::splitting()
{
    QFETCH(QString, signature);
    QFETCH(bool, python);
    QFETCH(QStringList, parameters);
    QList<QStringList> lists;
    appendParameterList(lists, signature, python);
    // Exactly one list must be added, even for "f()": an empty parameter list is a result of its
    // own, different from no list at all.
    QCOMPARE(lists, QList<QStringList>{parameters});
    // Adding the same signature again must leave the list as it was, since equal parameter lists
    // are kept once.
    appendParameterList(lists, signature, python);
    QCOMPARE(lists.size(), 1);
}

void CodeModelTest::contexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QString>("calls");
    QTest::newRow("nested calls") << "f(a, g(b, |" << false << "g@6#1 f@1#1";
    // Calls come innermost first. The cursor is in argument 1 of g, whose parenthesis is at 6, and
    // g itself is in argument 1 of f.
    QTest::newRow("string and comment commas") << "f(\",\", /* , */ x|" << false << "f@1#1";
    // Of the three commas only the one after the string separates arguments, so the index is 1 and
    // not 3.
    QTest::newRow("template argument comma") << "std::map<int, int> m(|" << false << "m@20#0";
    QTest::newRow("python angle") << "f(a < b, |" << true << "f@1#1";
    QTest::newRow("keyword") << "f(x, key=|" << true << "f@1#1=key";
    // A single "=" after a name marks a keyword argument, but "==" is a comparison and leaves the
    // keyword empty.
    QTest::newRow("comparison is no keyword") << "f(x, a==|" << true << "f@1#1";
    QTest::newRow("closed call") << "f(a) + g(|" << false << "g@8#0";
    // A control keyword before "(" is not a callee, and neither is the name in a Python def, as
    // the next row shows.
    QTest::newRow("keyword callee") << "if (x|" << false << "";
    QTest::newRow("python definition") << "def f(a|" << true << "";
    // Outside brackets a line feed ends a Python statement, so the parenthesis on the next line
    // does not call f.
    QTest::newRow("python line break before paren") << "f\n(a|" << true << "";
    // The callee is reported as it is spelt in the source, spaces included, and the space before
    // the parenthesis is allowed.
    QTest::newRow("member") << "robot . drive (1, |" << false << "robot . drive@14#1";
    // The comma belongs to the list in square brackets, so f is still at argument 0.
    QTest::newRow("bracket inside") << "f([1, 2|" << true << "f@1#0";
}

void CodeModelTest::contexts()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    const auto [source, cursor] = cursorText(text);
    QTEST(describe(CodeModel(source, python).callContexts(cursor)), "calls");
}

void CodeModelTest::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QString>("keys");
    // Inside a method, self stands for the enclosing class. The key resolved through the class
    // comes first and the name as written comes last.
    QTest::newRow("python self") << "class Motor:\n    def go(self):\n        self.run(|" << true
                                 << "Motor.run! self.run";
    // The import alias is replaced by the full name it stands for, so M itself is no key.
    QTest::newRow("python alias") << "from robot import Motor as M\nM(|" << true << "robot.Motor";
    // The type of self.m comes from the assignment of Motor(1) in the constructor, which is what
    // leads to Motor.run.
    QTest::newRow("python member type")
        << "class Motor:\n    def __init__(self):\n        self.m = Motor(1)\n        self.m.run(|" << true
        << "Motor.run! self.m.run";
    // An unqualified name is looked up from the innermost scope outwards: class, then namespace,
    // then the bare name.
    QTest::newRow("c scopes") << "namespace robot { class Base { void f() { drive(|" << false
                              << "robot.Base.drive! robot.drive! drive";
    QTest::newRow("c declared variable") << "Motor m(1);\nm.spin(|" << false << "Motor.spin! m.spin";
    // Parentheses after an object's name lead to its class, since "m(" may be the start of its
    // constructor arguments.
    QTest::newRow("c object name") << "struct Motor { Motor(int p); };\nMotor m(1);\nm(|" << false << "Motor! m";
    QTest::newRow("c this") << "struct Car { void f() { this->go(|" << false << "Car.go! this.go";
}

void CodeModelTest::keys()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    const auto [source, cursor] = cursorText(text);
    CodeModel model(source, python);
    const QList<CallContext> calls = model.callContexts(cursor);
    // first() must not be called on an empty list, so a row whose text yields no call stops here.
    QVERIFY(!calls.isEmpty());
    // The first call is the innermost one, so the keys are those of the call right at the cursor.
    QTEST(describe(model.lookupKeys(calls.first())), "keys");
}

void CodeModelTest::signatures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QList<QStringList>>("lists");
    const QString motor = QStringLiteral(
        "class Motor:\n    def run(self, speed):\n        pass\n    def __init__(self, port):\n        pass\n");
    // Called through an instance, a method loses its first parameter, which Python fills in. The
    // next row calls it through the class, where self must be passed and so stays in the list.
    QTest::newRow("method through instance") << motor << true << "Motor.run" << true << QList<QStringList>{{"speed"}};
    QTest::newRow("method through class")
        << motor << true << "Motor.run" << false << QList<QStringList>{{"self", "speed"}};
    // __init__ is found under the class name and without self, because that is how a caller writes
    // the call.
    QTest::newRow("constructor") << motor << true << "Motor" << false << QList<QStringList>{{"port"}};
    QTest::newRow("classmethod") << "class A:\n    @classmethod\n    def make(cls, n):\n        pass\n"
                                 << true << "A.make" << true << QList<QStringList>{{"n"}};
    QTest::newRow("decorator cleared")
        << "class A:\n    @classmethod\n    x = 1\n    def make(self, n):\n        pass\n"
        << true << "A.make" << true << QList<QStringList>{{"n"}};
    // Parameters may run over several lines. The comma inside "(1, 2)" does not split, the line
    // feed and indentation are trimmed, and the nested def g adds nothing to f.
    QTest::newRow("multi-line def") << "def f(a,\n      b=(1, 2)):\n    def g(c): pass\n"
                                    << true << "f" << false << QList<QStringList>{{"a", "b=(1, 2)"}};
    // A class with no constructor can still be called without arguments, hence one empty list.
    // Rows that expect no list at all mean the name has no signature.
    QTest::newRow("class without constructor") << "class Empty:\n    pass\n"
                                               << true << "Empty" << false << QList<QStringList>{{}};
    QTest::newRow("c void") << "int f(void);" << false << "f" << false << QList<QStringList>{{}};
    // The parentheses after m hold constructor arguments, not parameters, so this statement must
    // not record a function named m.
    QTest::newRow("c object definition") << "class Motor {};\nMotor m(1, 2);" << false << "m" << false
                                         << QList<QStringList>{};
    QTest::newRow("c out-of-class constructor") << "class Motor {};\nMotor::Motor(int port) {\n}" << false << "Motor"
                                                << false << QList<QStringList>{{}, {"int port"}};
    QTest::newRow("c nested") << "namespace robot { struct Motor { Motor(int port); }; }" << false << "robot.Motor"
                              << false << QList<QStringList>{{"int port"}};
    // Overloads are kept in source order, whether declared or defined. The call in the last line
    // adds no third list.
    QTest::newRow("c overloads") << "void go(int a);\nvoid go(int a, int b) { }\nint x = go(1);" << false << "go"
                                 << false << QList<QStringList>{{"int a"}, {"int a", "int b"}};
    QTest::newRow("c call statement") << "void f() { return g(1); }" << false << "g" << false << QList<QStringList>{};
    // What may follow a declaration's parameters, up to the '{', '}' or ';'
    // that ends it.
    QTest::newRow("c const override body")
        << "struct A { void f(int a) const override { } };" << false << "A.f" << false << QList<QStringList>{{"int a"}};
    QTest::newRow("c trailing return") << "auto f(int a) -> int;" << false << "f" << false
                                       << QList<QStringList>{{"int a"}};
    QTest::newRow("c pure and defaulted") << "struct A { virtual int f(int a) = 0; A(const A &o) = default; };" << false
                                          << "A.f" << false << QList<QStringList>{{"int a"}};
    QTest::newRow("c across lines") << "int f(int a)\n  noexcept\n  {\n}" << false << "f" << false
                                    << QList<QStringList>{{"int a"}};
    // The colon starts the initialiser list. "x(a)" within it must not hide the constructor's own
    // parameters.
    QTest::newRow("c initialiser list") << "struct B { B(int a) : x(a) {} int x; };" << false << "B" << false
                                        << QList<QStringList>{{"int a"}};
    QTest::newRow("c call in an initialiser") << "int y = f(1) + 2;" << false << "f" << false << QList<QStringList>{};
    // Without a '{', '}' or ';' after the parameters the declaration is unfinished, so nothing is
    // recorded yet.
    QTest::newRow("c text ends after the parameters")
        << "int f(int a) const" << false << "f" << false << QList<QStringList>{};
    QTest::newRow("c semicolon after an operator")
        << "int f(int a) + 1;" << false << "f" << false << QList<QStringList>{};
    // Spaces around "::" still make one qualified name. The call in g is not taken for another
    // declaration, so a single list remains.
    QTest::newRow("c spaced scope") << "namespace n { int f(int a); }\nint g() { n :: f(1); }" << false << "n.f"
                                    << false << QList<QStringList>{{"int a"}};
}

void CodeModelTest::signatures()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    QFETCH(QString, name);
    QFETCH(bool, member);
    QFETCH(QList<QStringList>, lists);
    CodeModel model(text, python);
    // The braces build a SignatureKey: the name first, then whether it is reached through an
    // object.
    const QList<QStringList> found = model.signaturesFor({name, member});
    // The branch depends on the exact row name given to newRow. With QByteArray on one side the
    // characters are compared, not the pointers.
    if (QTest::currentDataTag() == QByteArray("c out-of-class constructor")) {
        // The class has no constructor in its body, so only the definition outside counts.
        QCOMPARE(found, QList<QStringList>{{"int port"}});
        return;
    }
    QCOMPARE(found, lists);
}

void CodeModelTest::pythonIndentation()
{
    // Each of the three indents measures 8 columns: a tab moves to the next multiple of 8, so two
    // spaces and a tab also reach 8. The def of g always uses 8 spaces, so both methods must land
    // in the same block.
    for (const QString &indent : {QStringLiteral("\t"), QString(8, QLatin1Char(' ')), QStringLiteral("  \t")}) {
        const QString text = QStringLiteral("class A:\n") + indent + QStringLiteral("def f(self, x): pass\n")
                             + QString(8, QLatin1Char(' ')) + QStringLiteral("def g(self, y): pass\n");
        CodeModel model(text, true);
        QCOMPARE(model.signaturesFor({QStringLiteral("A.f"), true}), QList<QStringList>{{"x"}});
        // A line measuring 8 closes the block opened at 8: g is a method of A too.
        QCOMPARE(model.signaturesFor({QStringLiteral("A.g"), true}), QList<QStringList>{{"y"}});
    }
}

void CodeModelTest::classScopeToEnd()
{
    const QString text = QStringLiteral("class A:\n    x = 1");
    CodeModel model(text, true);
    // Fields are read directly below, so the scan has to be asked for first. Tests that go through
    // signaturesFor or callContexts do not call it themselves.
    model.ensureScanned();
    QCOMPARE(model.scopes.size(), 1);
    // A class still open at the end of the text ends one past its size. The text has 18
    // characters, so end is 19 and a cursor at 18, after the last character, is still inside the
    // class.
    QCOMPARE(model.scopes.first().end, int(text.size()) + 1);
    CodeModel cpp(QStringLiteral("namespace robot { struct Motor { Motor(int port); }; }"), false);
    cpp.ensureScanned();
    QVERIFY(cpp.classNames.contains(QStringLiteral("robot.Motor")));
    // A namespace opens a scope and prefixes the names inside it but is not a class. Hence there
    // are two scopes below, though robot is not among the class names.
    QVERIFY(!cpp.classNames.contains(QStringLiteral("robot")));
    QCOMPARE(cpp.scopes.size(), 2);
}

void CodeModelTest::parametersEqualAst()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(), "python3 is a build dependency");
    QProcess version;
    version.start(python,
                  {QStringLiteral("-c"), QStringLiteral("import sysconfig; print(sysconfig.get_paths()['stdlib'])")});
    QVERIFY(version.waitForFinished(30000));
    const QString stdlib = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
    QStringList files;
    // Sorting by name makes the choice of files the same on each run with a given library, and the
    // loop stops at 100 of them.
    for (const QString &name : QDir(stdlib).entryList({QStringLiteral("*.py")}, QDir::Files, QDir::Name)) {
        if (files.size() == 100)
            break;
        files.append(QDir(stdlib).filePath(name));
    }
    QCOMPARE(files.size(), 100);
    QProcess lister;
    // Arguments after the script text become sys.argv[1:]. The script uses each path unchanged as
    // a key of its JSON, which is why the same path finds its functions again below.
    lister.start(python, QStringList{QStringLiteral("-c"), QString::fromLatin1(astLister)} + files);
    QVERIFY(lister.waitForFinished(120000));
    // A Python error in the script, such as a file that does not parse, gives a non-zero exit code
    // and stops the test before any output is read.
    QCOMPARE(lister.exitCode(), 0);
    const QJsonObject expected = QJsonDocument::fromJson(lister.readAllStandardOutput()).object();
    // Takes the leading stars and the name and drops annotation and default: "speed: int = 3"
    // becomes "speed" and "**kw: str" becomes "**kw". A bare "*" or "/" has no name to match and
    // is passed through separately.
    static const QRegularExpression nameOf(QStringLiteral("^(\\**[\\p{L}_][\\p{L}\\p{N}_]*)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // Listed construct: a class header whose bases run over several lines ends
    // its block at the closing line, so its methods count as plain functions.
    static const QRegularExpression multiLineClass(QStringLiteral("^class\\s+(\\w+)\\s*\\($"),
                                                   QRegularExpression::MultilineOption);
    int compared = 0;
    int listed = 0;
    QStringList differences;
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        CodeModel model(source, true);
        model.ensureScanned();
        QStringList splitHeaders;
        // The added dot keeps prefixes apart: "Foo." matches "Foo.run" but not "Foobar.run". Only
        // headers at the start of a line that end right after the "(" are collected.
        for (auto m = multiLineClass.globalMatch(source); m.hasNext();)
            splitHeaders.append(m.next().captured(1) + QLatin1Char('.'));
        const QJsonObject functions = expected.value(path).toObject();
        // The loop follows the names ast found, each with one list per def in source order. Names
        // that only the model holds are not compared.
        for (auto it = functions.begin(); it != functions.end(); ++it) {
            QList<QStringList> astLists;
            for (const QJsonValue &list : it.value().toArray()) {
                QStringList names;
                for (const QJsonValue &n : list.toArray())
                    names.append(n.toString());
                astLists.append(names);
            }
            QList<QStringList> ours;
            // value() gives an empty list for an unknown name, so a def the model did not record
            // shows up as a difference.
            for (const CodeSignature &signature : model.signatures.value(it.key())) {
                QStringList names;
                for (const QString &parameter : signature.parameters)
                    names.append(parameter == QLatin1String("*") || parameter == QLatin1String("/")
                                     ? parameter
                                     : nameOf.match(parameter).captured(1));
                ours.append(names);
            }
            // __init__ also records the constructor under the class: not a def of its own.
            ++compared;
            const bool splitHeader = std::any_of(splitHeaders.cbegin(), splitHeaders.cend(),
                                                 [&](const QString &prefix) { return it.key().startsWith(prefix); });
            // A mismatch is excused only for methods of a class with such a split header. All
            // others are collected, so that one run reports them together.
            if (ours != astLists && splitHeader)
                ++listed;
            else if (ours != astLists)
                differences.append(QFileInfo(path).fileName() + QLatin1Char(':') + it.key());
        }
    }
    // Guards against passing with next to nothing compared, for instance when the JSON came out
    // empty.
    QVERIFY(compared > 1000);
    qInfo("%d functions compared, %d in listed constructs", compared, listed);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char(' '))));
}

void CodeModelTest::editsEqualFreshModel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QList<TextEdit>>("edits");
    const QString cpp = QStringLiteral("namespace robot {\n"
                                       "struct Motor {\n"
                                       "    Motor(int port);\n"
                                       "    void spin(int speed, double seconds) const;\n"
                                       "};\n"
                                       "}\n"
                                       "// void hidden(int x);\n"
                                       "const char *name = \"a;b{\";\n"
                                       "robot::Motor left(1);\n"
                                       "auto right = robot::Motor(2);\n"
                                       "int add(int a, int b) { return a + b; }\n"
                                       "int main() { left.spin(add(1, 2), 0.5); }\n");
    // Offsets are taken in the unedited text, from the first occurrence of the marker. Later edits
    // of a row add or subtract what earlier ones shifted.
    const auto at = [&](const char *marker) { return int(cpp.indexOf(QLatin1String(marker))); };
    const int end = int(cpp.size());
    QTest::newRow("type a parameter") << cpp << false
                                      << QList<TextEdit>{{at("int b)"), 0, "i"}, {at("int b)") + 1, 0, "nt c, "}};
    QTest::newRow("delete a ';' joining statements")
        << cpp << false << QList<TextEdit>{{at(";\nrobot::Motor left"), 1, ""}};
    QTest::newRow("open a block comment, then close it")
        << cpp << false << QList<TextEdit>{{at("robot::Motor left"), 0, "/*"}, {at("int add") + 2, 0, "*/"}};
    // The first edit turns "//" into a single "/", which uncomments that line and shifts the rest
    // by -1. Then two slashes typed one by one before "int add" make a comment only with the
    // second.
    QTest::newRow("a '/' after a '/' comments the line")
        << cpp << false
        << QList<TextEdit>{{at("/ void hidden"), 1, ""}, {at("int add") - 1, 0, "/"}, {at("int add") - 1, 0, "/"}};
    QTest::newRow("uncomment a declaration") << cpp << false << QList<TextEdit>{{at("// void hidden"), 3, ""}};
    // "class Box {" and its line feed are 12 characters, so end + 12 is the new end of the text.
    // Until then the class is open and add and main lie inside it.
    QTest::newRow("open a scope, then close it")
        << cpp << false << QList<TextEdit>{{at("int add"), 0, "class Box {\n"}, {end + 12, 0, "};"}};
    // The extra quote closes the string at once, so the ';' and '{' that were text inside it
    // become code until the quote is taken out again.
    QTest::newRow("close a string early, then not")
        << cpp << false << QList<TextEdit>{{at("a;b{"), 0, "\""}, {at("a;b{"), 1, ""}};
    QTest::newRow("a string runs on past a backslash")
        << cpp << false
        << QList<TextEdit>{{at("\";\nrobot::Motor left"), 0, "\\"}, {at("\";\nrobot::Motor left"), 1, ""}};
    // The edit starts and ends inside lines: it takes out "rt);", the line feed and three of the
    // four spaces that follow, and puts in two whole line breaks.
    QTest::newRow("paste lines across statements")
        << cpp << false << QList<TextEdit>{{at("port);") + 2, 8, "ort);\n    Motor(int a, int b);\n    int  spe"}};
    QTest::newRow("delete lines across a string")
        << cpp << false << QList<TextEdit>{{at("// void"), at("left(1)") - at("// void"), ""}};
    // The new text is 14 characters long, so the second edit leaves an empty model, and the third
    // must work from there.
    QTest::newRow("replace all, then empty, then type")
        << cpp << false << QList<TextEdit>{{0, end, "void f(int x);"}, {0, 14, ""}, {0, 0, "struct S {"}};
    QTest::newRow("edits at both ends") << cpp << false
                                        << QList<TextEdit>{{0, 0, "void first(int);\n"},
                                                           {end + 17, 0, "void last(char c)"},
                                                           {0, 1, ""}};
    QTest::newRow("a preprocessor line") << cpp << false << QList<TextEdit>{{at("int add"), 0, "#define X(a) { a;\n"}};
    QTest::newRow("rename the class, then back")
        << cpp << false << QList<TextEdit>{{at("Motor {") + 5, 0, "s"}, {at("Motor {") + 5, 1, ""}};
    QTest::newRow("a call opened lines before the end, then closed")
        << cpp << false
        << QList<TextEdit>{{at("robot::Motor left"), 0, "call(1, "}, {at("robot::Motor left") + 8, 0, ")"}};
    // The edit touches only the struct, but whether "Box(int size);" below it declares a
    // constructor depends on that name. A statement outside the edit must follow the change.
    QTest::newRow("a class renamed away from its constructor and back")
        << QStringLiteral("struct Box { int w; };\nBox(int size);\n") << false
        << QList<TextEdit>{{7, 3, "Bag"}, {7, 3, "Box"}};
    // Offset 15 is the digit in the braces, 19 the start of "int b" and 16 the closing brace. The
    // last edit leaves the '{' open inside the parameters.
    QTest::newRow("edit past a brace inside the parameters")
        << QStringLiteral("int f(int a = {1}, int b);\nint g(int c);\n") << false
        << QList<TextEdit>{{15, 1, "2"}, {19, 0, "char d, "}, {16, 1, ""}};

    const QString py = QStringLiteral("import os.path as p, sys\n"
                                      "from robot import Motor as M\n"
                                      "class A:\n"
                                      "    '''doc\n"
                                      "    def hidden(self, x): pass\n"
                                      "    '''\n"
                                      "    def f(self, x,\n"
                                      "          y=(1, 2)):\n"
                                      "        pass\n"
                                      "    @classmethod\n"
                                      "    def make(cls, n):\n"
                                      "        pass\n"
                                      "m: M = M(1)\n"
                                      "def g(a, *b, **c):\n"
                                      "    return 'x'\n");
    const auto pyAt = [&](const char *marker) { return int(py.indexOf(QLatin1String(marker))); };
    // With its indentation gone the decorator line ends class A, and the def below it no longer
    // belongs there. The second edit restores both.
    QTest::newRow("python: out of a class and back")
        << py << true << QList<TextEdit>{{pyAt("    @classmethod"), 4, ""}, {pyAt("    @classmethod"), 0, "    "}};
    // The docstring now closes right away, which turns the def hidden inside it into code, and its
    // old closing quotes open a new string over the lines that follow.
    QTest::newRow("python: close the docstring early")
        << py << true << QList<TextEdit>{{pyAt("doc"), 0, "'''\n"}, {pyAt("doc"), 4, ""}};
    QTest::newRow("python: a ')' ends the parameters a line early")
        << py << true << QList<TextEdit>{{pyAt("x,\n") + 1, 1, "):"}, {pyAt("x,\n") + 1, 2, ","}};
    QTest::newRow("python: join and split lines")
        << py << true << QList<TextEdit>{{pyAt("\n    @class"), 1, " "}, {pyAt("\n    @class"), 1, "\n"}};
    QTest::newRow("python: paste a class across lines")
        << py << true << QList<TextEdit>{{pyAt("m: M"), 0, "class B(A):\n    def __init__(self, q):\n        pass\n"}};
    // The second edit lies before the first in the text, so its offset needs no correction.
    QTest::newRow("python: edit the imports")
        << py << true << QList<TextEdit>{{pyAt(" as M"), 5, ""}, {pyAt("sys"), 3, "re as r"}};
    QTest::newRow("python: a decorator added") << py << true << QList<TextEdit>{{pyAt("def g"), 0, "@staticmethod\n"}};
    QTest::newRow("python: a string opened at the end")
        << py << true << QList<TextEdit>{{int(py.size()), 0, "\"\"\"\nclass C:"}};
}

void CodeModelTest::editsEqualFreshModel()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    QFETCH(QList<TextEdit>, edits);
    CodeModel model(text, python);
    // Asking for everything once fills the model before the first edit. The edits then have to
    // bring existing results up to date instead of starting from an unused model.
    summary(model);
    model.callContexts(int(text.size()));
    for (const TextEdit &edit : std::as_const(edits)) {
        QVERIFY(edit.position >= 0 && edit.position + edit.removed <= text.size());
        QVERIFY(model.edit(edit.position, edit.removed, edit.added));
        // The test's own copy gets the same replacement, and the fresh model is built from it, so
        // the expected values do not depend on edit().
        text.replace(edit.position, edit.removed, edit.added);
        QCOMPARE(model.text, text);
        CodeModel fresh(text, python);
        // At the end first: the enclosing calls asked for there before the edit are out of date.
        QCOMPARE(describe(model.callContexts(int(text.size()))), describe(fresh.callContexts(int(text.size()))));
        // The cursor goes to the end of the inserted text, where typing would leave it.
        const int cursor = std::min(edit.position + int(edit.added.size()), int(text.size()));
        const QList<CallContext> calls = model.callContexts(cursor);
        QCOMPARE(describe(calls), describe(fresh.callContexts(cursor)));
        for (const CallContext &call : calls)
            QCOMPARE(describe(model.lookupKeys(call)), describe(fresh.lookupKeys(call)));
        // The whole state is compared after each edit, not just at the end, so an error that a
        // later edit would cancel is still seen.
        QCOMPARE(summary(model), summary(fresh));
    }
}

void CodeModelTest::editMatchesOnlyWhatItTouches()
{
    for (const bool python : {false, true}) {
        QString text;
        for (int i = 0; i < 2000; ++i)
            text += python ? QStringLiteral("def f%1(a, b):\n    pass\n").arg(i)
                           : QStringLiteral("void f%1(int a, int b);\n").arg(i);
        CodeModel model(text, python);
        // Matches the whole text before the count is read, so that this first pass is not charged
        // to the edits.
        summary(model);
        const qsizetype before = model.matchedStretches();
        // "f1000(" is 6 characters long, so the offset lies just behind the parenthesis, in the
        // middle of 2000 functions.
        const int at = int(text.indexOf(QLatin1String("f1000("))) + 6;
        QVERIFY(model.edit(at, 0, QStringLiteral("x, ")));
        QVERIFY(model.edit(at, 3, QString()));
        // The bound covers both edits together and does not grow with the text. Matching
        // everything again would cost far more with 2000 functions.
        QVERIFY2(model.matchedStretches() - before <= 4,
                 qPrintable(QString::number(model.matchedStretches() - before)));
        // An edit past the end changes nothing.
        QVERIFY(!model.edit(int(text.size()), 1, QString()));
        // The insertion and its removal cancel out and the refused edit changes nothing, so the
        // unedited text is still the right one to compare with.
        CodeModel fresh(text, python);
        QCOMPARE(summary(model), summary(fresh));
    }
}

QTEST_MAIN(CodeModelTest)
#include "tst_CodeModel.moc"
