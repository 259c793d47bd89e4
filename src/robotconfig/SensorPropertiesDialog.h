#pragma once
// One sensor's properties on their own: the editor in a scroll area, an error
// line and "Применить"/"Отмена". Accepted only after the editor validated.

#include <QDialog>
#include <QJsonObject>

namespace studio {

class Prompts;
class SensorPropertiesEditor;

class SensorPropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    SensorPropertiesDialog(const QJsonObject &sensor, QWidget *parent, Prompts *prompts = nullptr);
    ~SensorPropertiesDialog() override;

    QJsonObject sensor() const { return record; }

private:
    SensorPropertiesEditor *editor = nullptr;
    QJsonObject record;
};

} // namespace studio
