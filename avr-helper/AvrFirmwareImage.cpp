/*
 * Reads Intel HEX into a local image of flash, EEPROM, fuses and lock bits, and changes the core
 * only once everything has been read. readHex decodes and checks each line, tracks the extended
 * address and hands data records to a sink. The firmware sink sorts them by address range, while
 * the sink for the .eep file takes plain EEPROM addresses. The order matters: board defaults
 * first, then the HEX records, then the .eep file, and installImage last.
 */
#include "AvrFirmwareImage.h"

#include "sim/avr_core.h"
#include "sim/avr_eeprom.h"
#include "AvrHelperText.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace studio::arduino {

namespace {

constexpr qint64 kMaxHexBytes = 4 * 1024 * 1024;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// What the records read so far set: the extended address and whether the end came.
struct HexState
{
    uint32_t base = 0;
    bool ended = false;
};

// A trimmed line's bytes after the colon, checked for digits, length and
// checksum; on failure the reason is in *message.
bool decodeRecord(const QByteArray &line, std::vector<uint8_t> &bytes, QString *message)
{
    // The shortest record is the colon and ten digits: count, two address bytes, type and
    // checksum. Digits come in pairs, so with the colon a valid length is odd. The caller must not
    // pass an empty line, as line[0] is read at once.
    if (line[0] != ':' || line.size() < 11 || (line.size() % 2) == 0) {
        *message = tr("Неверная запись Intel HEX.");
        return false;
    }
    bytes.reserve(size_t(line.size() / 2));
    for (int i = 1; i < line.size(); i += 2) {
        int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) {
            *message = tr("Неверный символ HEX.");
            return false;
        }
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    // The count covers the data alone; the other five bytes are count, address, type and checksum.
    // A record with 16 data bytes thus decodes to 21.
    if (size_t(bytes[0]) + 5 != bytes.size()) {
        *message = tr("Длина записи HEX не совпадает.");
        return false;
    }
    // The checksum byte is part of the sum, which must be 0 modulo 256. The end record 00 00 00 01
    // FF adds up to 0x100, which wraps to 0.
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    if (sum != 0) {
        *message = tr("Контрольная сумма HEX не совпадает.");
        return false;
    }
    return true;
}

// Applies a decoded record by its type: data to the sink, addresses to the state.
bool applyRecord(const std::vector<uint8_t> &bytes, HexState &state, const avr_firmware::RecordSink &sink,
                 QString *message)
{
    const int count = bytes[0];
    const uint32_t offset = uint32_t(bytes[1] << 8 | bytes[2]);
    const int type = bytes[3];
    const uint8_t *data = bytes.data() + 4;
    auto fail = [message](const QString &text) {
        *message = text;
        return false;
    };
    if (type != 0 && offset != 0)
        return fail(tr("Неверный адрес служебной записи HEX."));
    switch (type) {
    case 0:
        // The sum cannot wrap: the largest base is 0xFFFF0000 and the largest offset 0xFFFF.
        if (!sink(state.base + offset, data, count))
            return fail(tr("HEX-образ выходит за границы памяти выбранного микроконтроллера."));
        return true;
    case 1:
        if (count != 0)
            return fail(tr("Неверная запись конца HEX."));
        state.ended = true;
        return true;
    case 2:
    case 4:
        if (count != 2)
            return fail(tr("Неверная запись расширенного адреса HEX."));
        // Type 2 gives a segment and type 4 the upper 16 bits. With type 4, 0x0081 becomes
        // 0x810000, the start of the EEPROM range in takeFirmwareRecord; with type 2, 0x1000
        // becomes 0x10000.
        state.base = uint32_t(data[0] << 8 | data[1]) << (type == 2 ? 4 : 16);
        return true;
    // Start addresses are checked for length and otherwise ignored.
    case 3:
    case 5:
        if (count != 4)
            return fail(tr("Неверная запись адреса запуска HEX."));
        return true;
    default: return fail(tr("Неподдержанная запись HEX."));
    }
}

} // namespace

bool avr_firmware::readHex(const QString &path, QString *error, const RecordSink &sink)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &message) {
        if (error)
            *error = name + QStringLiteral(" — ") + message;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxHexBytes)
        return fail(tr("Не удалось открыть HEX-образ."));
    HexState state;
    qint64 total = 0;
    QString message;
    while (!file.atEnd()) {
        // The longest record, with 255 data bytes, takes 521 characters, or 523 with CR LF, so it
        // fits in one read.
        QByteArray line = file.readLine(524);
        total += line.size();
        if (total > kMaxHexBytes)
            return fail(tr("Не удалось открыть HEX-образ."));
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Only blank lines may follow the end record.
        if (state.ended)
            return fail(tr("Неверная запись Intel HEX."));
        std::vector<uint8_t> bytes;
        if (!decodeRecord(line, bytes, &message) || !applyRecord(bytes, state, sink, &message))
            return fail(message);
    }
    // A missing end record is an error even if every line was valid. The sink has received data by
    // then, so its target must be one that can be thrown away.
    if (file.error() != QFileDevice::NoError || !state.ended)
        return fail(tr("HEX-образ не завершён."));
    return true;
}

namespace {

// The memories a firmware image fills before they go into the core.
struct FirmwareImage
{
    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
    uint8_t fuses[3];
    uint8_t lock;
    // One past the highest flash byte written, not the number of bytes loaded.
    uint32_t flashLength = 0;
    bool eepromData = false;
};

FirmwareImage blankImage(const avr_t *core, const QString &board)
{
    FirmwareImage image{std::vector<uint8_t>(size_t(core->flash_end) + 1, 0xFF),
                        std::vector<uint8_t>(size_t(core->eeprom_end) + 1, 0xFF),
                        {core->fuses[0], core->fuses[1], core->fuses[2]},
                        core->lock_bits};
    // The low fuse starts as 0xFF on every board; unless a fuse record changes it, bit 7 stays set
    // and runAvrHelper starts the prescaler at shift 0.
    image.fuses[0] = 0xFF;
    if (board == QLatin1String("uno")) {
        image.fuses[1] = 0xDE;
        image.fuses[2] = 0xFD;
    } else if (board == QLatin1String("nano") || board == QLatin1String("nano-old")) {
        image.fuses[1] = 0xDA;
        image.fuses[2] = 0xFD;
    }
    return image;
}

// One data record of the firmware file: EEPROM, fuse, lock or flash bytes by
// the address space; false when it falls outside the chip's memories.
bool takeFirmwareRecord(FirmwareImage &image, const avr_t *core, AvrFirmwareConfiguration *config, uint32_t address,
                        const uint8_t *bytes, int count)
{
    // Added in 64 bits, so an address near the top of the 32-bit range cannot wrap and pass the
    // flash check.
    const uint64_t end = uint64_t(address) + uint64_t(count);
    if (address >= 0x810000 && address <= 0x81FFFF) {
        const uint32_t off = address - 0x810000;
        if (count > 0)
            image.eepromData = true;
        if (uint64_t(off) + uint64_t(count) > image.eeprom.size())
            return false;
        std::copy(bytes, bytes + count, image.eeprom.begin() + off);
        return true;
    }
    if (address >= 0x820000 && address <= 0x82FFFF) {
        const uint32_t off = address - 0x820000;
        if (uint64_t(off) + uint64_t(count) > 3)
            return false;
        std::copy(bytes, bytes + count, image.fuses + off);
        if (count > 0 && address == 0x820000)
            config->lowFuseRecord = true;
        // True when the record covers fuse byte 1: offset 0 with two bytes or offset 1 with one
        // byte does, offset 0 with one byte does not.
        if (off <= 1 && off + uint32_t(count) > 1)
            config->highFuseGiven = true;
        return true;
    }
    if (address == 0x830000 && count == 1) {
        image.lock = bytes[0];
        return true;
    }
    if (end > uint64_t(core->flash_end) + 1)
        return false;
    std::copy(bytes, bytes + count, image.flash.begin() + address);
    // Records may come in any order and leave gaps, which stay 0xFF. Sixteen bytes at 0 and
    // sixteen at 0x100 give a length of 0x110.
    if (count > 0 && end > image.flashLength)
        image.flashLength = uint32_t(end);
    return true;
}

// The .eep file beside the HEX image, when there is one.
bool readEepromFile(const QString &hexPath, FirmwareImage &image, QString *error)
{
    QFileInfo hexInfo(hexPath);
    // Only the last suffix is replaced: sketch.ino.hex leads to sketch.ino.eep.
    const QString eepPath = hexInfo.path() + QLatin1Char('/') + hexInfo.completeBaseName() + QStringLiteral(".eep");
    if (!QFileInfo::exists(eepPath))
        return true;
    // Addresses here count from 0, without the 0x810000 base. These bytes overwrite any EEPROM
    // data the HEX file gave for the same cells.
    auto eepromSink = [&](uint32_t address, const uint8_t *bytes, int count) {
        if (uint64_t(address) + uint64_t(count) > image.eeprom.size())
            return false;
        if (count > 0)
            image.eepromData = true;
        std::copy(bytes, bytes + count, image.eeprom.begin() + address);
        return true;
    };
    return avr_firmware::readHex(eepPath, error, eepromSink);
}

bool installImage(avr_t *core, FirmwareImage &image, QString *error)
{
    // EEPROM goes first because it is the one step here that can report failure; fuses, lock bits
    // and flash are then still untouched. With data present the whole array is sent, including
    // cells left at 0xFF.
    if (image.eepromData) {
        avr_eeprom_desc_t record{image.eeprom.data(), 0, uint32_t(image.eeprom.size())};
        if (avr_ioctl(core, AVR_IOCTL_DEF('e', 'e', 's', 'p'), &record) < 0) {
            if (error)
                *error = tr("Не удалось загрузить образ EEPROM.");
            return false;
        }
    }
    core->fuses[0] = image.fuses[0];
    core->fuses[1] = image.fuses[1];
    core->fuses[2] = image.fuses[2];
    core->lock_bits = image.lock;
    avr_loadcode(core, image.flash.data(), image.flashLength, 0);
    core->code_end = image.flashLength;
    return true;
}

} // namespace

// The core must already be initialised, since its memory sizes and fuses shape the image. config
// must not be null, while error may be.
bool loadAvrFirmwareImage(const QString &firmwarePath, avr_t *core, const QString &board,
                          AvrFirmwareConfiguration *config, QString *error)
{
    QString path = firmwarePath;
    // A path to sketch.elf is read as sketch.hex in the same folder; the suffix matches in either
    // case.
    if (path.endsWith(QStringLiteral(".elf"), Qt::CaseInsensitive))
        path = path.left(path.size() - 4) + QStringLiteral(".hex");

    FirmwareImage image = blankImage(core, board);
    auto firmwareSink = [&](uint32_t address, const uint8_t *bytes, int count) {
        return takeFirmwareRecord(image, core, config, address, bytes, count);
    };
    if (!avr_firmware::readHex(path, error, firmwareSink))
        return false;
    // A file holding nothing but EEPROM, fuse or lock records is refused here, before the .eep
    // file is looked for.
    if (image.flashLength == 0) {
        if (error)
            *error = tr("HEX-прошивка пуста.");
        return false;
    }
    if (!readEepromFile(path, image, error))
        return false;
    return installImage(core, image, error);
}

} // namespace studio::arduino
