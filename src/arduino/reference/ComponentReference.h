// The circuit component reference: "components.json" (read once per
// process), completed from the catalogue and the built-in pin sentences,
// and the component's help page.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio::arduino {

struct ComponentDefinition;
struct PinDefinition;

// What a pin of a component is for, in Russian, from built-in rules.
QString componentPinDescription(const ComponentDefinition &definition, const PinDefinition &pin);

QJsonObject componentReference();
QStringList componentReferenceTypes();
// Empty for a type the catalogue does not know.
QJsonObject componentReferenceEntry(const QString &type);
QString componentHelpHtml(const QString &type, bool light);

// Test hook: forget the loaded file; with files, try those instead.
void resetComponentReferenceForTests(const QStringList &files = {});

} // namespace studio::arduino
