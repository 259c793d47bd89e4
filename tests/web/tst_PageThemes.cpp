// The blocks and flowchart pages in both themes, in a real Qt WebEngine view:
// a theme switch restyles the page where it stands (no reload), and every
// label reads on its background at 4.5:1 or more (toolbox categories,
// palette, properties, nodes). Screenshots go to KV_SCREENSHOT_DIR when set.
#include "web/BlocksEditor.h"

#include "PageScript.h"
#include "WebTestMain.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// The lowest contrast among the page's labels, with the worst one named.
const char *contrastScript = R"((() => {
  const rgb = (s) => (s.match(/[\d.]+/g) || []).map(Number);
  const lum = (c) => {
    const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const background = (el) => {
    for (; el; el = el.parentElement) {
      const c = rgb(getComputedStyle(el).backgroundColor);
      if (c.length === 3 || (c.length === 4 && c[3] > 0)) return c;
    }
    return [255, 255, 255];
  };
  const checks = [];
  const html = (selector) => {
    for (const el of document.querySelectorAll(selector))
      if (el.textContent.trim() && el.getClientRects().length)
        checks.push([el.textContent.trim(), ratio(rgb(getComputedStyle(el).color), background(el))]);
  };
  html('.blocklyToolboxCategoryLabel, .blocklyTreeLabel');
  html('#palette button span, #toolbar button span, #properties label span');
  // Node labels are SVG text on their node's shape.
  for (const text of document.querySelectorAll('g.node text')) {
    const rect = text.parentNode.querySelector('rect');
    checks.push([text.textContent, ratio(rgb(getComputedStyle(text).fill), rgb(getComputedStyle(rect).fill))]);
  }
  if (!checks.length) return 'nothing checked';
  checks.sort((a, b) => a[1] - b[1]);
  return checks[0][1].toFixed(2) + ' ' + checks[0][0] + ' (' + checks.length + ' labels)';
})())";

// Block texts on their blocks, in the workspace and in the flyout of every
// toolbox category: each text against its field's own background when it
// has one, else against its block. Sets window.kvBlockContrast when done.
const char *blockContrastScript = R"((async () => {
  const rgb = (s) => (s.match(/[\d.]+/g) || []).map(Number);
  const lum = (c) => {
    const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const fill = (el) => {
    if (!el) return null;
    const style = getComputedStyle(el);
    if (!style.fill || style.fill === 'none' || Number(style.fillOpacity) === 0 || style.display === 'none') return null;
    return rgb(style.fill);
  };
  const checks = [];
  const measure = (where) => {
    for (const text of document.querySelectorAll('svg text.blocklyText')) {
      if (!text.textContent.trim() || !text.getClientRects().length) continue;
      let background = fill(text.parentNode.querySelector(':scope > rect.blocklyFieldRect'));
      for (let g = text.parentNode; !background && g && g.querySelector; g = g.parentNode)
        background = fill(g.querySelector(':scope > path.blocklyPath'));
      if (background) checks.push([where + ': ' + text.textContent.trim(), ratio(rgb(getComputedStyle(text).fill), background)]);
    }
  };
  const Blockly = window.Blockly;
  const workspace = window.kelvarisWorkspace;
  const settle = async () => {
    if (Blockly.renderManagement) await Blockly.renderManagement.finishQueuedRenders();
    await new Promise((r) => requestAnimationFrame(() => r()));
  };
  await settle();
  measure('workspace');
  // A page without categories shows its blocks in a flyout that stays open.
  const toolbox = workspace.getToolbox();
  if (!toolbox) {
    measure('flyout');
    checks.sort((a, b) => a[1] - b[1]);
    window.kvBlockContrast = checks.length ? checks[0][1].toFixed(2) + ' ' + checks[0][0] + ' (' + checks.length + ' texts)'
                                           : 'nothing checked';
    return;
  }
  for (const item of toolbox.getToolboxItems()) {
    if (!item.isSelectable || !item.isSelectable() || item.getContents().length === 0) continue;
    toolbox.setSelectedItem(item);
    await settle();
    measure(item.getName());
  }
  toolbox.clearSelection();
  checks.sort((a, b) => a[1] - b[1]);
  window.kvBlockContrast = checks.length ? checks[0][1].toFixed(2) + ' ' + checks[0][0] + ' (' + checks.length + ' texts)'
                                         : 'nothing checked';
})().catch((e) => { window.kvBlockContrast = 'failed ' + e; }), true)";

} // namespace

// Each test row builds its own BlocksEditor, waits until its page is ready and in the wanted
// theme, then has a script measure the contrast inside the page. Both scripts answer with one
// string that starts with the lowest ratio, such as "4.87 Motors (9 labels)", so the C++ side
// checks the first word and prints the whole string on failure. The order matters: colours read
// before the theme has arrived would belong to the previous one.
class PageThemesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<BlocksEditor> editor;

    // Looks the view up among the editor's children on each call, so it may only be used while
    // editor is set.
    QWebEnginePage *page() const { return editor->findChild<QWebEngineView *>()->page(); }
    // The answer is the value of the script's last expression. Scripts run for their effect
    // therefore end in "true", which lets QVERIFY tell that they got to their end.
    QVariant run(const QString &script) { return webtest::runScript(page(), script); }

private slots:
    // Qt Test calls this after each row, also when a QVERIFY or QSKIP has left the test early, so
    // no page lives on into the next row.
    void cleanup() { editor.reset(); }

    // Both directions are listed because a page can look right in the theme it started with and
    // still keep old colours after a switch.
    void themeSwitchKeepsThePageAndItsLabelsReadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("startDark");
        QTest::newRow("blocks, dark then light") << "blocks" << true;
        QTest::newRow("blocks, light then dark") << "blocks" << false;
        QTest::newRow("flowchart, dark then light") << "diagram" << true;
        QTest::newRow("flowchart, light then dark") << "diagram" << false;
    }
    void themeSwitchKeepsThePageAndItsLabelsReadable()
    {
        QFETCH(QString, kind);
        QFETCH(bool, startDark);
        const QString pages = QStringLiteral(KV_STAGE_DIR "/resources/blocks");
        // This one file stands for the whole staged Blockly folder. The flowchart rows are skipped
        // without it too.
        if (!QFileInfo::exists(pages + u"/blockly/blockly_compressed.js"_s))
            QSKIP("Blockly is not staged: run scripts/install-deps and build");
        BlocksEditor::setEditorDirectoryForTests(pages);
        editor = std::make_unique<BlocksEditor>();
        editor->setDocument(kind == u"blocks"_s ? BlocksEditor::defaultDocument(u"EV3"_s)
                                                : BlocksEditor::defaultDiagram(u"EV3"_s, {}));
        editor->setTheme(startDark, false);
        editor->resize(1000, 640);
        editor->show();
        // qWaitFor() keeps the event loop running while it polls, which the page needs to load; a
        // plain sleep would block it.
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        if (kind == u"diagram"_s) {
            // A node selected: the palette, the node and its properties show.
            QVERIFY(run(u"kelvarisDiagram.add('motor'); true"_s).toBool());
        }
        // A marker on the page's window object. A reload makes a new window without it, and the
        // check below would then read 0 instead of 42.
        QVERIFY(run(u"window.kvSameLoad = 42; true"_s).toBool());
        // The first pass sets the starting theme again and measures the page as it opened; the
        // second pass is the real switch. With startDark true the order is dark, then light.
        for (const bool dark : {startDark, !startDark}) {
            editor->setTheme(dark, false);
            QVERIFY(QTest::qWaitFor(
                [&] { return run(u"document.body.classList.contains('light')"_s).toBool() == !dark; }, 20000));
            // Blockly keeps its own theme apart from the class on the body, so the blocks page has
            // to show both before its colours are measured.
            if (kind == u"blocks"_s)
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        return run(u"kelvarisWorkspace.getTheme().name"_s).toString()
                               == (dark ? u"kelvaris-dark"_s : u"kelvaris-light"_s);
                    },
                    20000));
            QCOMPARE(run(u"window.kvSameLoad"_s).toInt(), 42);
            const QString worst = run(QString::fromUtf8(contrastScript)).toString();
            QVERIFY2(worst.section(u' ', 0, 0).toDouble() >= 4.5, qPrintable(worst));
            const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
            // Gives names such as blocks-dark.png or diagram-light.png. The folder must already
            // exist, since save() does not create it, and the result of saving does not affect the
            // test.
            if (!shots.isEmpty())
                editor->grab().save(shots + u"/%1-%2.png"_s.arg(kind, dark ? u"dark"_s : u"light"_s));
        }
    }

    // Every block's texts read on its colour in both themes, on each page.
    void blockTextsReadOnTheirBlocks_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("dark");
        // Five controllers in two themes make ten rows, each with a freshly loaded page.
        for (const char *controller : {"EV3", "NXT", "SPIKE", "IQ2", "T2"}) {
            QTest::addRow("%s, dark", controller) << QString::fromLatin1(controller) << true;
            QTest::addRow("%s, light", controller) << QString::fromLatin1(controller) << false;
        }
    }
    void blockTextsReadOnTheirBlocks()
    {
        QFETCH(QString, controller);
        QFETCH(bool, dark);
        const QString pages = QStringLiteral(KV_STAGE_DIR "/resources/blocks");
        if (!QFileInfo::exists(pages + u"/blockly/blockly_compressed.js"_s))
            QSKIP("Blockly is not staged: run scripts/install-deps and build");
        BlocksEditor::setEditorDirectoryForTests(pages);
        editor = std::make_unique<BlocksEditor>();
        editor->setDocument(BlocksEditor::defaultDocument(controller));
        editor->setTheme(dark, false);
        editor->resize(1000, 640);
        editor->show();
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        // isReady() alone is not taken as proof that the blocks have their colours; the theme's
        // name is polled before the script measures them.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return run(u"kelvarisWorkspace.getTheme().name"_s).toString()
                       == (dark ? u"kelvaris-dark"_s : u"kelvaris-light"_s);
            },
            20000));
        // The script works asynchronously and its comma expression yields true at once, so this
        // only shows that it was started. The result comes later through window.kvBlockContrast.
        QVERIFY(run(QString::fromUtf8(blockContrastScript)).toBool());
        QString worst;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The "|| ''" turns the still undefined variable into an empty string, which keeps
                // the wait going. Success, an empty page and a caught error each store a non-empty
                // text, so an error ends the wait early instead of using up the 30 seconds.
                worst = run(u"window.kvBlockContrast || ''"_s).toString();
                return !worst.isEmpty();
            },
            30000));
        // Separates a script that failed or found no text from one that measured a poor contrast.
        QVERIFY2(!worst.startsWith(u"failed"_s) && !worst.startsWith(u"nothing"_s), qPrintable(worst));
        QVERIFY2(worst.section(u' ', 0, 0).toDouble() >= 4.5, qPrintable(worst));
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        // Measuring ended with clearSelection(), so a category has to be opened again for the
        // picture. A page without a toolbox skips that, as its flyout stays open.
        if (!shots.isEmpty()) {
            // With the first category's blocks out.
            run(u"const t = kelvarisWorkspace.getToolbox(); if (t) t.selectItemByPosition(0); true"_s);
            QImage shot;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    shot = editor->grab().toImage();
                    return run(u"document.querySelectorAll('.blocklyFlyout text.blocklyText').length"_s).toInt() > 0;
                },
                10000));
            // The picture taken in the loop was grabbed before the texts were counted and may show
            // the flyout still empty, so a new one is taken now that they are there.
            shot = editor->grab().toImage();
            shot.save(shots + u"/blocks-%1-%2.png"_s.arg(controller, dark ? u"dark"_s : u"light"_s));
        }
    }
};

KV_WEB_TEST_MAIN(PageThemesTest)
#include "tst_PageThemes.moc"
