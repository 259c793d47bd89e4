// The bus table: the inputs the studio certified for each drive of SDA and
// SCL, and the log of the io requests it answered.
#include "AvrHelperState.h"
#include "AvrHelperText.h"

namespace studio::arduino::helper {

bool busTableOn = false;
int busSdaPin = -1, busSclPin = -1; // places in the board pin list
BusTable busTable;
AvrRequestLog busLog{"bus-log"};

static_assert(IoSnapshot::Open == 0 && IoSnapshot::Low == 1 && IoSnapshot::High == 2 && IoSnapshot::Pulled == 3,
              "bus table drives are snapshot states");

// The table an i2c reply carries, certified after the last exchange; false
// with bridgeError set when it is malformed.
bool takeBusTable(const QJsonValue &table, const IoSnapshot &base)
{
    busTable.valid = false;
    busTable.entries.clear();
    if (table.isUndefined())
        return true;
    if (!parseAvrBusTable(table, &busTable.entries)) {
        busTable.entries.clear();
        bridgeError = tr("Некорректная таблица шины I2C.");
        return false;
    }
    busTable.base = base;
    busTable.valid = !busTable.entries.empty();
    return true;
}

} // namespace studio::arduino::helper
