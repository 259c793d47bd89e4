#pragma once
// Runs a script in a page as the tests' user would, and waits for its result.
#include <QVariant>
#include <QWebEnginePage>
#include <QtTest>

namespace webtest {

inline QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qWarning("script gave no result");
    return result;
}

} // namespace webtest
