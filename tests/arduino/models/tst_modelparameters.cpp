// The parameter reads every model, the solver and the stress rules share.
#include "arduino/models/ModelParameters.h"

#include <QJsonArray>
#include <QtTest>

using namespace studio::arduino;

// Both parameter readers return the stored value when it has the wanted JSON type and the caller's
// fallback otherwise, without converting between types. Each table row is stored under the key "k"
// and read back.
class ModelParametersTest : public QObject
{
    Q_OBJECT

private slots:
    void number_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("expected");
        // The fallback passed in number() is 7, which no accepted row holds, so a result of 7.0
        // can only be the fallback.
        QTest::newRow("number") << QJsonValue(2.5) << 2.5;
        QTest::newRow("zero") << QJsonValue(0) << 0.0;
        QTest::newRow("negative") << QJsonValue(-4) << -4.0;
        // The text "5" is not parsed: the read gives 7, not 5.
        QTest::newRow("string 5") << QJsonValue(QStringLiteral("5")) << 7.0;
        QTest::newRow("true") << QJsonValue(true) << 7.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 7.0;
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << 7.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 7.0;
    }

    void number()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, expected);
        QJsonObject parameters;
        // An undefined value marks the row where the key must be absent, so nothing is inserted.
        // Null is inserted, which keeps "present but null" apart from "missing".
        if (!value.isUndefined())
            parameters.insert(QStringLiteral("k"), value);
        QCOMPARE(parameterNumber(parameters, QStringLiteral("k"), 7), expected);
    }

    void boolean_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << false << true;
        QTest::newRow("false") << QJsonValue(false) << true << false;
        // With a false fallback, a result of true would mean that the number 1 had been converted.
        QTest::newRow("number 1") << QJsonValue(1) << false << false;
        QTest::newRow("string true") << QJsonValue(QStringLiteral("true")) << false << false;
        QTest::newRow("missing, fallback true") << QJsonValue(QJsonValue::Undefined) << true << true;
    }

    void boolean()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QJsonObject parameters;
        if (!value.isUndefined())
            parameters.insert(QStringLiteral("k"), value);
        QCOMPARE(parameterBool(parameters, QStringLiteral("k"), fallback), expected);
    }
};

QTEST_GUILESS_MAIN(ModelParametersTest)
#include "tst_modelparameters.moc"
