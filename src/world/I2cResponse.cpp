/*
 * Decodes the byte list in a sensor's settings into numbers. i2cTestResponse first checks the
 * settings, then cuts the list to the read length, and finally joins groups of one, two or four
 * bytes into words read as unsigned, signed or float. A failed check ends the call with an empty
 * array and a message, so partial output is not returned. Width, byte order and number kind all
 * come from the spelling of the format name, so a name added to i2cFormats must fit those tests.
 */
#include "world/I2cResponse.h"

#include "core/Localization.h"
#include "world/WorldHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace studio {

const QStringList &i2cFormats()
{
    static const QStringList formats = {QStringLiteral("bytes"), QStringLiteral("u8"),    QStringLiteral("s8"),
                                        QStringLiteral("i8"),    QStringLiteral("u16le"), QStringLiteral("u16be"),
                                        QStringLiteral("s16le"), QStringLiteral("s16be"), QStringLiteral("i16le"),
                                        QStringLiteral("i16be"), QStringLiteral("u32le"), QStringLiteral("u32be"),
                                        QStringLiteral("s32le"), QStringLiteral("s32be"), QStringLiteral("i32le"),
                                        QStringLiteral("i32be"), QStringLiteral("f32le"), QStringLiteral("f32be")};
    return formats;
}

QJsonArray i2cTestResponse(const QJsonObject &settings, QString *error)
{
    QJsonArray values = settings.value(QStringLiteral("simulationValues")).toArray();
    if (values.isEmpty()) {
        setError(error, Localization::tr("Задай тестовый ответ I²C в настройках датчика."));
        return {};
    }
    // A missing or non-string format means u8, but an unknown string is an error.
    const QJsonValue f = settings.value(QStringLiteral("i2cFormat"));
    const QString format = f.isString() ? f.toString() : QStringLiteral("u8");
    if (!i2cFormats().contains(format)) {
        setError(error, Localization::tr("Неизвестный формат I²C."));
        return {};
    }
    // Without a set length all values are read, so a list of more than 32 then fails the range
    // check.
    const int n = settings.value(QStringLiteral("i2cReadLength")).toInt(int(values.size()));
    if (n < 1 || n > 32 || values.size() < n) {
        setError(error, Localization::tr("Тестовый ответ I²C короче заданной длины либо длина вне 1–32."));
        return {};
    }
    // Surplus values are dropped before the byte check and may hold anything.
    while (values.size() > n)
        values.removeLast();
    const int w = format.contains(QLatin1String("32")) ? 4 : format.contains(QLatin1String("16")) ? 2 : 1;
    // A partial last group is refused: 6 bytes do not divide into u32 words.
    if (n % w != 0) {
        setError(error, Localization::tr("Длина тестового ответа не соответствует формату I²C."));
        return {};
    }
    const bool big = format.endsWith(QLatin1String("be"));
    const bool isFloat = format.startsWith(QLatin1String("f32"));
    // The "s" and "i" spellings decode alike; "bytes" matches neither and stays unsigned.
    const bool isSigned = format.startsWith(QLatin1Char('s')) || format.startsWith(QLatin1Char('i'));
    QJsonArray out;
    for (int g = 0; g < n; g += w) {
        std::uint32_t word = 0;
        for (int k = 0; k < w; ++k) {
            const QJsonValue v = values.at(g + k);
            if (!isWholeNumber(v) || v.toDouble() < 0 || v.toDouble() > 255) {
                setError(error, Localization::tr("Тестовые данные I²C должны быть целыми байтами 0–255."));
                return {};
            }
            const std::uint32_t byte = std::uint32_t(v.toInt());
            // Little endian puts the first byte lowest, big endian highest: bytes 1 and 2 give 513
            // as u16le and 258 as u16be.
            word |= byte << (8 * (big ? (w - 1 - k) : k));
        }
        double result;
        if (isFloat) {
            float fl;
            // Copying the bits reinterprets the word as a float without breaking aliasing rules.
            std::memcpy(&fl, &word, sizeof fl);
            result = fl;
        } else if (isSigned) {
            const int bits = 8 * w;
            // 64 bits leave room to subtract 2^32. With the sign bit set, 65535 in s16 becomes
            // 65535 - 65536 = -1.
            std::int64_t s = word;
            if (bits < 32 ? (word & (1u << (bits - 1))) : (word & 0x80000000u))
                s -= std::int64_t(1) << bits;
            result = double(s);
        } else {
            result = double(word);
        }
        // Float words can hold NaN or infinity, which JSON numbers cannot express; the integer
        // kinds always pass.
        if (!std::isfinite(result)) {
            setError(error, Localization::tr("Ответ I²C содержит нечисловое значение."));
            return {};
        }
        out.append(result);
    }
    return out;
}

} // namespace studio
