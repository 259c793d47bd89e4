// The EV3 C++ command reference: one row per command, in the order of the command tree.
#include "editor/Ev3CommandHelp.h"

namespace studio {

// Hands the EV3 command reference to addEv3CommandHelp one row at a time, passing the caller's
// list along with the row's text. It runs straight through with no conditions, so the order of the
// calls is the order of the rows, and calling it twice on one list would submit the whole set
// twice. A category need not be one unbroken run: the motor rows start the table and resume after
// the Bluetooth rows. Rows lean on each other by name in their samples and notes, so renaming a
// command means searching the text of the other rows too.
void addEv3CommandRows(QList<Ev3CommandHelp> &table)
{
    // The ten strings keep one order in each row: key, category, title, signature, short example,
    // description, parameters, return value, full program, note. They are all plain strings, so
    // the compiler does not notice two that are swapped. The note covers the form with several
    // ports, which the signature does not show: ports first, speed last.
    addEv3CommandHelp(
        table, "SetMotorSpeed", "Моторы", "Задать скорость", "SetMotorSpeed(port, speed)", "SetMotorSpeed(B, 40);",
        "Запускает мотор с регулируемой скоростью. Контроллер старается поддерживать заданную долю скорости при изменении нагрузки.",
        "port — A, B, C или D.\nspeed — скорость от −100 до 100 %. Отрицательное значение меняет направление.",
        "Ничего (void).",
        "int main()\n{\n    SetMotorSpeed(B, 35);\n    SetMotorSpeed(C, 35);\n    Wait(1000);\n    StopAllMotors();\n}",
        "Команда продолжает действовать после вызова. Для движения в течение заданного времени добавь Wait и остановку. Проценты не равны градусам в секунду. Можно перечислить до четырёх разных портов перед скоростью, например SetMotorSpeed(A, B, C, D, 35).");
    // The parameter text holds one "name — meaning" entry per parameter, parted by \n, with the
    // names spelled as in the signature. Renaming a parameter in the signature therefore means
    // renaming it here as well.
    addEv3CommandHelp(
        table, "SetMotorPower", "Моторы", "Задать мощность", "SetMotorPower(port, power)", "SetMotorPower(B, 50);",
        "Подаёт на мотор заданную мощность без поддержания скорости: под нагрузкой мотор замедляется.",
        "port — A, B, C или D.\npower — мощность от −100 до 100 % без поддержания скорости.", "Ничего (void).",
        "int main()\n{\n    SetMotorPower(B, 50);\n    Wait(1000);\n    StopMotor(B);\n}",
        "Подходит для плавных движений и толкания. Для точного хода используй SetMotorSpeed.");
    // Default values are written into the signature, and the sample depends on them: wait is true,
    // so motor B finishes its 360° before C starts. Turning both at once takes wait = false on the
    // calls and then WaitUntilMotorStop, as the note says.
    addEv3CommandHelp(
        table, "SetMotorDegrees", "Моторы", "Повернуть на угол",
        "SetMotorDegrees(port, speed, degrees, brake = true, wait = true)", "SetMotorDegrees(B, 50, 360);",
        "Поворачивает вал мотора на заданное число градусов с заданной скоростью.",
        "port — A, B, C или D.\nspeed — скорость от −100 до 100 %. Отрицательное значение меняет направление.\ndegrees — угол поворота вала в градусах; направление задаёт знак скорости.\nbrake — true: мотор тормозит и удерживает вал; false: останавливается по инерции.\nwait — true: команда ждёт конца движения; false: программа сразу идёт дальше.",
        "Ничего (void).", "int main()\n{\n    SetMotorDegrees(B, 50, 360);\n    SetMotorDegrees(C, 50, 360);\n}",
        "Один оборот — 360°. С wait = false запусти несколько моторов и дождись их через WaitUntilMotorStop.");
    // The time comes after the speed here, while SetMotorSyncTime takes the time before the speed.
    // In the sample 50 is the percentage and 2000 the milliseconds, that is two seconds.
    addEv3CommandHelp(
        table, "SetMotorTime", "Моторы", "Вращать заданное время",
        "SetMotorTime(port, speed, milliseconds, brake = true)", "SetMotorTime(B, 50, 2000);",
        "Вращает мотор с заданной скоростью в течение указанного времени и затем останавливает его.",
        "port — A, B, C или D.\nspeed — скорость от −100 до 100 %. Отрицательное значение меняет направление.\nmilliseconds — время в миллисекундах.\nbrake — true: мотор тормозит и удерживает вал; false: останавливается по инерции.",
        "Ничего (void).", "int main()\n{\n    SetMotorTime(B, 50, 2000);\n}",
        "Время не равно пройденному пути: при разной нагрузке робот проедет разное расстояние.");
    // The short example ends with a semicolon when the call is a statement of its own, as here,
    // and has none when the value is meant to be used, as in GetMotorEncoder(B). Keep that
    // difference when adding a row.
    addEv3CommandHelp(
        table, "StopMotor", "Моторы", "Остановить мотор", "StopMotor(port, brake = true)", "StopMotor(B);",
        "Останавливает один мотор.",
        "port — A, B, C или D.\nbrake — true: мотор тормозит и удерживает вал; false: останавливается по инерции.",
        "Ничего (void).", "int main()\n{\n    SetMotorSpeed(B, 40);\n    Wait(1000);\n    StopMotor(B, true);\n}",
        "Без торможения робот по инерции проедет ещё немного.");
    // There is no port parameter, so the parameter text starts directly with brake. The sample
    // starts two motors and needs one call to end both, where StopMotor would be needed twice.
    addEv3CommandHelp(
        table, "StopAllMotors", "Моторы", "Остановить все моторы", "StopAllMotors(brake = true)", "StopAllMotors();",
        "Останавливает все четыре мотора сразу.",
        "brake — true: мотор тормозит и удерживает вал; false: останавливается по инерции.", "Ничего (void).",
        "int main()\n{\n    SetMotorSpeed(B, 40);\n    SetMotorSpeed(C, 40);\n    Wait(1000);\n    StopAllMotors();\n}",
        "Удобно в конце программы и при аварийной остановке.");
    // Quotes inside sample code are escaped for this literal only; the reader sees "%.0f". The
    // format has to suit the return text: this command gives a double, so %d would be wrong in the
    // sample.
    addEv3CommandHelp(table, "GetMotorEncoder", "Моторы", "Показания энкодера", "GetMotorEncoder(port)",
                      "GetMotorEncoder(B)",
                      "Возвращает угол, на который повернулся вал мотора с последнего сброса энкодера.",
                      "port — A, B, C или D.", "double — угол в градусах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetMotorEncoder(B));\n    Wait(2000);\n}",
                      "Сбрось энкодер через ResetMotorEncoder перед замером.");
    // The order in the sample matters: the counter is cleared before the motor starts and read
    // after it stops, so the number shown is the travel of this one run. Clearing it later would
    // lose the first part of the turn.
    addEv3CommandHelp(
        table, "ResetMotorEncoder", "Моторы", "Сбросить энкодер", "ResetMotorEncoder(port)", "ResetMotorEncoder(B);",
        "Обнуляет счётчик градусов мотора.", "port — A, B, C или D.", "Ничего (void).",
        "int main()\n{\n    ResetMotorEncoder(B);\n    SetMotorSpeed(B, 30);\n    Wait(1000);\n    StopMotor(B);\n    ScreenTextLine(0, \"%.0f\", GetMotorEncoder(B));\n    Wait(2000);\n}",
        "Сбрасывай энкодер перед каждым новым замером пути.");
    // The loop has something to wait for because SetMotorTarget defaults to wait = false and
    // returns while the shaft is still turning. With the encoder at zero, 720 means two full
    // turns, polled every 10 ms.
    addEv3CommandHelp(
        table, "IsMotorBusy", "Моторы", "Мотор занят?", "IsMotorBusy(port)", "IsMotorBusy(B)",
        "Сообщает, выполняет ли мотор ещё команду на угол или время.", "port — A, B, C или D.",
        "bool — true, пока мотор выполняет команду.",
        "int main()\n{\n    ResetMotorEncoder(B);\n    SetMotorTarget(B, 720, 40);\n    while (IsMotorBusy(B))\n    {\n        Wait(10);\n    }\n}",
        "Используй в цикле вместе с SetMotorDegrees(…, false).");
    // The value is a double shown with %.0f, so it is rounded: 39.6 appears as 40. It is a reading
    // of the present speed, which under load can differ from the number given to SetMotorSpeed.
    addEv3CommandHelp(table, "GetMotorSpeed", "Моторы", "Текущая скорость", "GetMotorSpeed(port)", "GetMotorSpeed(B)",
                      "Возвращает скорость, которую мотор держит сейчас.", "port — A, B, C или D.",
                      "double — скорость в процентах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetMotorSpeed(B));\n    Wait(2000);\n}",
                      "Показания колеблются под нагрузкой; для сравнения бери среднее.");
    // This reading says most under speed control, where the regulator raises the power to hold the
    // speed. After SetMotorPower the power is held and it is the speed that drops under load.
    addEv3CommandHelp(table, "GetMotorPower", "Моторы", "Текущая мощность", "GetMotorPower(port)", "GetMotorPower(B)",
                      "Возвращает мощность, поданную на мотор.", "port — A, B, C или D.",
                      "double — мощность в процентах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetMotorPower(B));\n    Wait(2000);\n}",
                      "Под нагрузкой регулятор скорости поднимает мощность.");
    // The return type is int, so the sample prints it with %d. Changing the type in the return
    // text means changing the format in the sample, because a printf-style format that does not
    // match its argument gives undefined output.
    addEv3CommandHelp(table, "GetColorReflected", "Датчик цвета", "Отражённый свет", "GetColorReflected(port)",
                      "GetColorReflected(S3)", "Возвращает яркость отражённого красного света.",
                      "port — порт датчика S1, S2, S3 или S4.", "int — от 0 (темно) до 100 (светло).",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetColorReflected(S3));\n    Wait(2000);\n}",
                      "Держи датчик на высоте 5–10 мм над полем. Замерь чёрное и белое на своём поле.");
    // The scale is 0 to 100, as for GetColorReflected, but the sensor's own lamp is off here. A
    // threshold found with one of the two commands does not carry over to the other.
    addEv3CommandHelp(table, "GetColorAmbient", "Датчик цвета", "Окружающий свет", "GetColorAmbient(port)",
                      "GetColorAmbient(S3)", "Измеряет освещённость без подсветки.",
                      "port — порт датчика S1, S2, S3 или S4.", "int — от 0 до 100.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetColorAmbient(S3));\n    Wait(2000);\n}",
                      "Показания зависят от ламп в комнате.");
    // The return text is the only place in this row that ties numbers to colours. The codes run
    // from 0 to 7 without gaps, and 0 means that no colour was recognised, so a program has to
    // tell it apart from black, which is 1.
    addEv3CommandHelp(
        table, "GetColor", "Датчик цвета", "Цвет", "GetColor(port)", "GetColor(S3)",
        "Определяет цвет поверхности под датчиком.", "port — порт датчика S1, S2, S3 или S4.",
        "int — номер цвета: 0 нет, 1 чёрный, 2 синий, 3 зелёный, 4 жёлтый, 5 красный, 6 белый, 7 коричневый.",
        "int main()\n{\n    ScreenTextLine(0, \"%d\", GetColor(S3));\n    Wait(2000);\n}",
        "Для надёжного распознавания датчик должен быть близко к поверхности.");
    // The result is an unscaled converter value, not a percentage. A limit such as 50, chosen for
    // the 0 to 100 scale of GetColorReflected, has no meaning here.
    addEv3CommandHelp(table, "GetColorReflectionRaw", "Датчик цвета", "Сырой отражённый свет",
                      "GetColorReflectionRaw(port)", "GetColorReflectionRaw(S3)",
                      "Возвращает необработанное значение отражённого света.", "port — порт датчика S1, S2, S3 или S4.",
                      "int — сырое значение АЦП.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetColorReflectionRaw(S3));\n    Wait(2000);\n}",
                      "Диапазон зависит от датчика; используй для тонкой настройки.");
    // The sample stores the structure once and then prints its three fields, so all three numbers
    // come from one reading. Calling the command again for each channel could mix readings taken
    // at different moments.
    addEv3CommandHelp(
        table, "GetColorRGBRaw", "Датчик цвета", "Сырые RGB", "GetColorRGBRaw(port)", "GetColorRGBRaw(S3)",
        "Возвращает сырые значения красного, зелёного и синего каналов.", "port — порт датчика S1, S2, S3 или S4.",
        "RGB — структура с полями r, g, b.",
        "int main()\n{\n    RGB rgb = GetColorRGBRaw(S3);\n    ScreenTextLine(0, \"%d %d %d\", rgb.r, rgb.g, rgb.b);\n    Wait(2000);\n}",
        "Сравнивай каналы между собой, а не с абсолютными порогами.");
    // The fields h, s and v carry the same quantities that GetColorHue, GetColorSaturation and
    // GetColorValue return one at a time. The structure suits a program that needs more than one
    // of them from the same reading.
    addEv3CommandHelp(
        table, "GetColorHSV", "Датчик цвета", "Цвет в HSV", "GetColorHSV(port)", "GetColorHSV(S3)",
        "Переводит показания датчика в тон, насыщенность и яркость.", "port — порт датчика S1, S2, S3 или S4.",
        "HSV — структура с полями h, s, v.",
        "int main()\n{\n    HSV hsv = GetColorHSV(S3);\n    ScreenTextLine(0, \"%.0f\", hsv.h);\n    Wait(2000);\n}",
        "Тон устойчивее к освещению, чем сырые RGB.");
    // Hue is an angle, so the scale closes on itself: 359 and 1 are two degrees apart, not 358.
    // Red lies at that seam, and a test for it has to accept values at both ends of the range.
    addEv3CommandHelp(table, "GetColorHue", "Датчик цвета", "Цветовой тон", "GetColorHue(port)", "GetColorHue(S3)",
                      "Возвращает цветовой тон поверхности.", "port — порт датчика S1, S2, S3 или S4.",
                      "double — тон в градусах 0–360.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetColorHue(S3));\n    Wait(2000);\n}",
                      "Красный около 0°, зелёный около 120°, синий около 240°.");
    // A low value means the surface is close to grey, and then the hue says little. Programs can
    // test this number first and use GetColorHue only when it is high enough.
    addEv3CommandHelp(table, "GetColorSaturation", "Датчик цвета", "Насыщенность", "GetColorSaturation(port)",
                      "GetColorSaturation(S3)", "Возвращает насыщенность цвета.",
                      "port — порт датчика S1, S2, S3 или S4.", "double — от 0 до 100.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetColorSaturation(S3));\n    Wait(2000);\n}",
                      "Серые и белые поверхности дают низкую насыщенность.");
    // This is the V part of HSV and is worked out over the three colour channels, whereas
    // GetColorReflected uses red light alone. A coloured surface can therefore give different
    // numbers in the two.
    addEv3CommandHelp(table, "GetColorValue", "Датчик цвета", "Яркость цвета", "GetColorValue(port)",
                      "GetColorValue(S3)", "Возвращает яркость цвета (V в HSV).",
                      "port — порт датчика S1, S2, S3 или S4.", "double — от 0 до 100.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetColorValue(S3));\n    Wait(2000);\n}",
                      "Похоже на отражённый свет, но по всем трём каналам.");
    // The modes are written with the ColorSensorMode:: prefix in the example and the sample, and a
    // copied call needs it. The sample waits 100 ms between the switch and the first reading,
    // because changing mode takes time. The title is the same as in the next row, so only the key
    // and the signature tell the two apart.
    addEv3CommandHelp(
        table, "SetColorSensorMode", "Датчик цвета", "Режим датчика цвета", "SetColorSensorMode(port, mode)",
        "SetColorSensorMode(S3, ColorSensorMode::Reflected);", "Переключает датчик цвета в нужный режим заранее.",
        "port — порт датчика S1, S2, S3 или S4.\nmode — ColorSensorMode::Reflected, ::Ambient, ::Color, ::ReflectedRaw или ::RGBRaw.",
        "Ничего (void).",
        "int main()\n{\n    SetColorSensorMode(S3, ColorSensorMode::Color);\n    Wait(100);\n    ScreenTextLine(0, \"%d\", GetColor(S3));\n    Wait(2000);\n}",
        "Переключение режима занимает время; сделай его до начала движения.");
    // The answer depends on what ran before: besides SetColorSensorMode, the first reading command
    // changes the mode too. Calling GetColor beforehand can therefore alter what this command
    // reports.
    addEv3CommandHelp(table, "GetColorSensorMode", "Датчик цвета", "Режим датчика цвета", "GetColorSensorMode(port)",
                      "GetColorSensorMode(S3)", "Возвращает текущий режим датчика цвета.",
                      "port — порт датчика S1, S2, S3 или S4.", "ColorSensorMode — текущий режим.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetColorSensorMode(S3));\n    Wait(2000);\n}",
                      "Режим меняет SetColorSensorMode или первая команда чтения.");
    // Black comes before white in the call. With the sample's numbers a reading of 8 becomes 0 and
    // a reading of 62 becomes 100, so 54 steps of the old scale are spread over the whole new one.
    // The calibration is set before GetColorReflected because it affects only readings taken
    // afterwards.
    addEv3CommandHelp(
        table, "SetColorCalibration", "Датчик цвета", "Калибровка датчика", "SetColorCalibration(port, black, white)",
        "SetColorCalibration(S3, 8, 62);",
        "Задаёт чёрный и белый уровни: после этого отражённый свет пересчитывается в 0–100.",
        "port — порт датчика S1, S2, S3 или S4.\nblack — показание на чёрном.\nwhite — показание на белом.",
        "Ничего (void).",
        "int main()\n{\n    SetColorCalibration(S3, 8, 62);\n    ScreenTextLine(0, \"%d\", GetColorReflected(S3));\n    Wait(2000);\n}",
        "Замерь значения на своём поле перед заездом.");
    // A calibration does not outlast the program, so one that needs it has to call
    // SetColorCalibration at every start. This command is for going back to the factory scale in
    // the middle of a run.
    addEv3CommandHelp(table, "ResetColorCalibration", "Датчик цвета", "Сбросить калибровку",
                      "ResetColorCalibration(port)", "ResetColorCalibration(S3);",
                      "Возвращает заводскую шкалу отражённого света.", "port — порт датчика S1, S2, S3 или S4.",
                      "Ничего (void).", "int main()\n{\n    ResetColorCalibration(S3);\n}",
                      "Калибровка сбрасывается и при перезапуске программы.");
    // The text gives 255 cm as the upper limit, so a program cannot tell from the number how far
    // beyond that an obstacle stands. The result is a double, and the sample keeps one decimal
    // place.
    addEv3CommandHelp(table, "GetUltrasonicDistance", "Ультразвук", "Расстояние, см", "GetUltrasonicDistance(port)",
                      "GetUltrasonicDistance(S4)", "Измеряет расстояние до препятствия.",
                      "port — порт датчика S1, S2, S3 или S4.", "double — расстояние в сантиметрах, до 255.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
                      "Мягкие и наклонные поверхности отражают звук плохо.");
    // The unit is the only difference from GetUltrasonicDistance. The 255 cm limit there is about
    // 100.4 inches by the factor in the note, so limits have to be converted when changing from
    // one command to the other.
    addEv3CommandHelp(
        table, "GetUltrasonicDistanceInches", "Ультразвук", "Расстояние, дюймы", "GetUltrasonicDistanceInches(port)",
        "GetUltrasonicDistanceInches(S4)", "Измеряет расстояние до препятствия в дюймах.",
        "port — порт датчика S1, S2, S3 или S4.", "double — расстояние в дюймах.",
        "int main()\n{\n    ScreenTextLine(0, \"%.1f\", GetUltrasonicDistanceInches(S4));\n    Wait(2000);\n}",
        "1 дюйм = 2,54 см.");
    // Each call takes one measurement and then switches the transmitter off, so the sensor stays
    // silent between calls. That is why it suits robots or sensors standing close to each other.
    addEv3CommandHelp(
        table, "GetUltrasonicSingleDistance", "Ультразвук", "Одиночный замер, см", "GetUltrasonicSingleDistance(port)",
        "GetUltrasonicSingleDistance(S4)", "Делает один замер расстояния и выключает излучатель.",
        "port — порт датчика S1, S2, S3 или S4.", "double — расстояние в сантиметрах.",
        "int main()\n{\n    ScreenTextLine(0, \"%.1f\", GetUltrasonicSingleDistance(S4));\n    Wait(2000);\n}",
        "Не мешает другим ультразвуковым датчикам рядом.");
    // The four distance commands are two choices combined: ordinary or single measurement, and
    // centimetres or inches. A change to the wording of this row usually concerns the centimetre
    // row above it as well.
    addEv3CommandHelp(
        table, "GetUltrasonicSingleDistanceInches", "Ультразвук", "Одиночный замер, дюймы",
        "GetUltrasonicSingleDistanceInches(port)", "GetUltrasonicSingleDistanceInches(S4)",
        "Делает один замер расстояния в дюймах.", "port — порт датчика S1, S2, S3 или S4.",
        "double — расстояние в дюймах.",
        "int main()\n{\n    ScreenTextLine(0, \"%.1f\", GetUltrasonicSingleDistanceInches(S4));\n    Wait(2000);\n}",
        "Используй, когда рядом работает другой робот.");
    // The result is a bool printed with %d, so the screen shows 1 when a foreign signal is heard
    // and 0 when not. It reports the presence of another sensor and gives no distance.
    addEv3CommandHelp(table, "GetUltrasonicListen", "Ультразвук", "Слышен ли ультразвук", "GetUltrasonicListen(port)",
                      "GetUltrasonicListen(S4)", "Проверяет, слышит ли датчик чужой ультразвуковой сигнал.",
                      "port — порт датчика S1, S2, S3 или S4.", "bool — true, если рядом работает другой датчик.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetUltrasonicListen(S4));\n    Wait(2000);\n}",
                      "Помогает заметить соперника в соревнованиях.");
    // Clockwise is positive, so by the same rule a quarter turn to the left from zero reads about
    // -90. The angle counts from the last reset, which makes ResetGyro the usual step before a
    // measured turn.
    addEv3CommandHelp(table, "GetGyroAngle", "Гироскоп", "Угол гироскопа", "GetGyroAngle(port)", "GetGyroAngle(S2)",
                      "Возвращает угол поворота робота с последнего сброса.", "port — порт датчика S1, S2, S3 или S4.",
                      "double — угол в градусах; по часовой стрелке растёт.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetGyroAngle(S2));\n    Wait(2000);\n}",
                      "Сбрось гироскоп, пока робот стоит неподвижно.");
    // The rate tells how fast the robot turns, not how far it has turned. A steady 90 degrees per
    // second kept up for two seconds changes the angle from GetGyroAngle by 180.
    addEv3CommandHelp(table, "GetGyroRate", "Гироскоп", "Скорость поворота", "GetGyroRate(port)", "GetGyroRate(S2)",
                      "Возвращает угловую скорость робота.", "port — порт датчика S1, S2, S3 или S4.",
                      "double — градусы в секунду.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetGyroRate(S2));\n    Wait(2000);\n}",
                      "Ноль означает, что робот не поворачивается.");
    // One call returns both numbers from the same measurement, while GetGyroAngle followed by
    // GetGyroRate would read two different moments. The order of the two %.0f in the sample
    // follows the order of the arguments, angle and then rate.
    addEv3CommandHelp(
        table, "GetGyroAngleAndRate", "Гироскоп", "Угол и скорость", "GetGyroAngleAndRate(port)",
        "GetGyroAngleAndRate(S2)", "Читает угол и угловую скорость одним замером.",
        "port — порт датчика S1, S2, S3 или S4.", "GyroReading — поля angle и rate.",
        "int main()\n{\n    GyroReading g = GetGyroAngleAndRate(S2);\n    ScreenTextLine(0, \"%.0f %.0f\", g.angle, g.rate);\n    Wait(2000);\n}",
        "Оба значения относятся к одному моменту времени.");
    // The reset comes before the motor starts because the robot has to stand still for it. The
    // loop ends only when the angle reaches 90, and the angle grows clockwise, so motor B has to
    // turn the robot that way. With a check every 10 ms the robot may pass 90 slightly before
    // StopMotor takes effect.
    addEv3CommandHelp(
        table, "ResetGyro", "Гироскоп", "Сбросить гироскоп", "ResetGyro(port)", "ResetGyro(S2);",
        "Обнуляет угол гироскопа.", "port — порт датчика S1, S2, S3 или S4.", "Ничего (void).",
        "int main()\n{\n    ResetGyro(S2);\n    SetMotorSpeed(B, 30);\n    while (GetGyroAngle(S2) < 90)\n    {\n        Wait(10);\n    }\n    StopMotor(B);\n}",
        "Во время сброса робот должен стоять неподвижно.");
    // This is the state at the moment of the call, with no memory of earlier presses. A short
    // press between two checks goes unnoticed, which is why the note sends readers who count
    // presses to GetTouchBumps.
    addEv3CommandHelp(table, "GetTouch", "Касание", "Датчик касания", "GetTouch(port)", "GetTouch(S1)",
                      "Сообщает, нажата ли кнопка датчика касания.", "port — порт датчика S1, S2, S3 или S4.",
                      "bool — true, пока кнопка нажата.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetTouch(S1));\n    Wait(2000);\n}",
                      "Для подсчёта нажатий используй GetTouchBumps.");
    // The scale runs from near to far: 0 is close and 100 is distant. A test for an obstacle
    // therefore uses "less than", and its limit has to be found by trial because the colour of the
    // object shifts the value.
    addEv3CommandHelp(table, "GetIRProximity", "Инфракрасный датчик", "Близость (ИК)", "GetIRProximity(port)",
                      "GetIRProximity(S4)", "Оценивает расстояние до предмета по отражённому инфракрасному свету.",
                      "port — порт датчика S1, S2, S3 или S4.", "int — от 0 (близко) до 100 (далеко).",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetIRProximity(S4));\n    Wait(2000);\n}",
                      "Это не сантиметры: значение зависит от цвета предмета.");
    // The two fields differ in kind: heading has a sign, with 0 in the middle of −25…25, while
    // distance starts at 0 and is never negative. The channel may be left out and is then 1; the
    // example writes it to show its place.
    addEv3CommandHelp(
        table, "GetIRBeacon", "Инфракрасный датчик", "Маяк (ИК)", "GetIRBeacon(port, channel = 1)",
        "GetIRBeacon(S4, 1)", "Находит направление на ИК-маяк и расстояние до него.",
        "port — порт датчика S1, S2, S3 или S4.\nchannel — канал маяка или пульта, 1–4.",
        "IRBeacon — поля heading (−25…25) и distance (0–100).",
        "int main()\n{\n    IRBeacon b = GetIRBeacon(S4, 1);\n    ScreenTextLine(0, \"%d %d\", b.heading, b.distance);\n    Wait(2000);\n}",
        "Маяк и датчик должны быть на одном канале.");
    // A return of 0 is kept for "nothing pressed", so a program can test for non-zero before it
    // looks at the code. A remote set to another channel is not what this call listens to, hence
    // the note.
    addEv3CommandHelp(table, "GetIRRemote", "Инфракрасный датчик", "Кнопки пульта", "GetIRRemote(port, channel = 1)",
                      "GetIRRemote(S4, 1)", "Возвращает код нажатых кнопок ИК-пульта.",
                      "port — порт датчика S1, S2, S3 или S4.\nchannel — канал маяка или пульта, 1–4.",
                      "int — код кнопок, 0 — ничего не нажато.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetIRRemote(S4, 1));\n    Wait(2000);\n}",
                      "Переключатель канала на пульте должен совпадать с channel.");
    // The pause holds up the program and not the motors, and the sample is built on that: start,
    // wait, stop. Without the Wait line the motor would be told to stop straight after it was
    // started.
    addEv3CommandHelp(table, "Wait", "Время", "Подождать", "Wait(milliseconds)", "Wait(1000);",
                      "Приостанавливает программу на заданное время; моторы продолжают работать.",
                      "milliseconds — время в миллисекундах.", "Ничего (void).",
                      "int main()\n{\n    SetMotorSpeed(B, 40);\n    Wait(1000);\n    StopMotor(B);\n}",
                      "1000 мс = 1 секунда.");
    // The clock starts with the program, so one value alone says little. The sample keeps the
    // first value and subtracts it from a later one, and with Wait(500) in between it shows about
    // 500.
    addEv3CommandHelp(
        table, "Time", "Время", "Время с запуска", "Time()", "Time()", "Возвращает время с начала программы.",
        "Аргументов нет.", "int — миллисекунды.",
        "int main()\n{\n    int start = Time();\n    Wait(500);\n    ScreenTextLine(0, \"%d\", Time() - start);\n    Wait(2000);\n}",
        "Запомни значение в переменной и вычти, чтобы измерить промежуток.");
    // The category string has an effect beyond display: by its declaration, ev3CommandCallNames
    // lists only commands outside "Отладка 2D". Spelling the category differently here would move
    // Watch into that list.
    addEv3CommandHelp(table, "Watch", "Отладка 2D", "Показать значение", "Watch(name, value)", "Watch(\"speed\", 40);",
                      "Показывает именованное значение на панели отладки 2D-симуляции.",
                      "name — подпись значения.\nvalue — число для показа.", "Ничего (void).",
                      "int main()\n{\n    Watch(\"angle\", GetGyroAngle(S2));\n    Wait(1000);\n}",
                      "На настоящем блоке команда ничего не делает.");
    // The ranges 0–177 and 0–127 are the last column and row of the 178 × 128 screen, counted from
    // the top left corner. The three dots in the signature get a parameter entry of their own,
    // since they stand for the values that fill the format.
    addEv3CommandHelp(
        table, "ScreenText", "Экран", "Текст на экране", "ScreenText(x, y, text, ...)", "ScreenText(0, 0, \"Привет\");",
        "Выводит текст на экран блока в заданной точке.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).", "int main()\n{\n    ScreenText(10, 20, \"Привет, EV3\");\n    Wait(2000);\n}",
        "Текст остаётся на экране, пока его не сотрут.");
    // The two pauses in the sample are there to be seen: without them the text would be erased at
    // once and the program would end before the blank screen could be noticed.
    addEv3CommandHelp(
        table, "ClearScreen", "Экран", "Очистить экран", "ClearScreen()", "ClearScreen();", "Стирает весь экран.",
        "Аргументов нет.", "Ничего (void).",
        "int main()\n{\n    ScreenTextLine(0, \"Старт\");\n    Wait(1000);\n    ClearScreen();\n    Wait(1000);\n}",
        "После очистки рисуй заново всё, что должно быть видно.");
    // The sample polls with a 10 ms pause and leaves the loop on the first press of Enter. Buttons
    // joined with | are passed as one argument, so the command still takes a single parameter in
    // that form.
    addEv3CommandHelp(
        table, "ButtonPressed", "Кнопки и свет", "Кнопка нажата?", "ButtonPressed(button)", "ButtonPressed(Enter)",
        "Сообщает, нажата ли кнопка блока сейчас.", "button — кнопка блока: Up, Down, Left, Right, Enter или Back.",
        "bool — true, пока кнопка нажата.",
        "int main()\n{\n    while (!ButtonPressed(Enter))\n    {\n        Wait(10);\n    }\n    ScreenTextLine(0, \"Нажата\");\n    Wait(1000);\n}",
        "Через | можно проверить несколько кнопок сразу: ButtonPressed(Up | Down).");
    // The ellipsis after LED_ in the parameter text stands for a family of names and is not code.
    // The row shows three of them in full: LED_GREEN, LED_ORANGE_FLASH and LED_BLACK, the last of
    // which turns the light off.
    addEv3CommandHelp(table, "SetLED", "Кнопки и свет", "Подсветка кнопок", "SetLED(color)", "SetLED(LED_GREEN);",
                      "Включает подсветку кнопок блока выбранным цветом и режимом.", "color — режим подсветки LED_…",
                      "Ничего (void).",
                      "int main()\n{\n    SetLED(LED_ORANGE_FLASH);\n    Wait(2000);\n    SetLED(LED_GREEN);\n}",
                      "LED_BLACK выключает подсветку.");
    // The call returns while the tone is still sounding. Each Wait(300) in the sample therefore
    // matches the 300 ms of the tone before it; with a shorter pause the second tone would cut
    // into the first.
    addEv3CommandHelp(
        table, "PlayTone", "Звук", "Сыграть тон", "PlayTone(frequency, milliseconds, volume = -1)",
        "PlayTone(440, 500);", "Играет тон заданной частоты и длительности.",
        "frequency — частота в герцах.\nmilliseconds — время в миллисекундах.\nvolume — громкость 0–100 %.",
        "Ничего (void).",
        "int main()\n{\n    PlayTone(440, 300);\n    Wait(300);\n    PlayTone(660, 300);\n    Wait(300);\n}",
        "Команда не ждёт конца звука; добавь Wait, чтобы тоны не перебивали друг друга.");
    // Blink is defined above main because C++ needs a function to be declared before it is used.
    // The example keeps the returned Task, as StopTask and WaitTask take it as their argument. One
    // blink lasts 400 ms, so the two seconds in main allow about five.
    addEv3CommandHelp(
        table, "StartTask", "Параллельные задачи", "Запустить задачу", "StartTask(function)",
        "Task t = StartTask(Blink);", "Запускает функцию как параллельную задачу.",
        "function — функция без аргументов, которая станет задачей.", "Task — описатель задачи.",
        "void Blink()\n{\n    while (!TaskShouldStop())\n    {\n        SetLED(LED_GREEN);\n        Wait(200);\n        SetLED(LED_BLACK);\n        Wait(200);\n    }\n}\n\nint main()\n{\n    Task t = StartTask(Blink);\n    Wait(2000);\n    StopTask(t);\n}",
        "Задача работает вместе с main; остановить её можно через StopTask.");
    // This call asks and then waits, so it returns only once the task function has ended. A task
    // that never looks at TaskShouldStop would keep it waiting. In the sample the check comes
    // round every 100 ms, which is about the longest delay.
    addEv3CommandHelp(
        table, "StopTask", "Параллельные задачи", "Остановить задачу", "StopTask(task)", "StopTask(t);",
        "Просит задачу остановиться и ждёт её завершения.", "task — задача, которую вернул StartTask.",
        "Ничего (void).",
        "void Beep()\n{\n    while (!TaskShouldStop())\n    {\n        Wait(100);\n    }\n}\n\nint main()\n{\n    Task t = StartTask(Beep);\n    Wait(1000);\n    StopTask(t);\n}",
        "Задача должна время от времени проверять TaskShouldStop.");
    // Unlike StopTask, this one makes no request to stop and simply waits. The sample finishes
    // because Turn contains a single SetMotorDegrees, which by default returns after the 360° turn
    // is done.
    addEv3CommandHelp(
        table, "WaitTask", "Параллельные задачи", "Дождаться задачи", "WaitTask(task)", "WaitTask(t);",
        "Ждёт, пока задача закончит работу.", "task — задача, которую вернул StartTask.", "Ничего (void).",
        "void Turn()\n{\n    SetMotorDegrees(B, 40, 360);\n}\n\nint main()\n{\n    Task t = StartTask(Turn);\n    WaitTask(t);\n}",
        "Если задача бесконечна, ожидание не закончится.");
    // WaitTask holds up the caller, while this one answers at once and leaves the waiting to the
    // program's own loop. The loop body is the place for other work, and its 10 ms pause keeps the
    // polling from running without a break.
    addEv3CommandHelp(
        table, "TaskRunning", "Параллельные задачи", "Задача работает?", "TaskRunning(task)", "TaskRunning(t)",
        "Сообщает, работает ли ещё задача.", "task — задача, которую вернул StartTask.",
        "bool — true, пока задача работает.",
        "void Turn()\n{\n    SetMotorDegrees(B, 40, 360);\n}\n\nint main()\n{\n    Task t = StartTask(Turn);\n    while (TaskRunning(t))\n    {\n        Wait(10);\n    }\n}",
        "Удобно, чтобы делать что-то, пока задача не закончилась.");
    // It is called from inside the task function, not from main, and turns true after StopTask. It
    // does not end the task: the function has to leave its loop by itself, which in the sample
    // happens within about 20 ms.
    addEv3CommandHelp(
        table, "TaskShouldStop", "Параллельные задачи", "Пора остановиться?", "TaskShouldStop()", "TaskShouldStop()",
        "Сообщает задаче, что её попросили остановиться.", "Аргументов нет.", "bool — true после StopTask.",
        "void Loop()\n{\n    while (!TaskShouldStop())\n    {\n        Wait(20);\n    }\n}\n\nint main()\n{\n    Task t = StartTask(Loop);\n    Wait(500);\n    StopTask(t);\n}",
        "Проверяй в каждом цикле задачи.");
    // The angle brackets are written as they are, because rows hold plain text and not HTML. The
    // return field is a dash since this is a type and not a call. The sample writes int(counter)
    // because values passed to a printf-style format are not converted by themselves. A step such
    // as "read, add one, write back" is two operations, which is the case the note leaves to a
    // mutex.
    addEv3CommandHelp(
        table, "SharedValue", "Параллельные задачи", "Общее значение", "SharedValue<T>", "SharedValue<int> counter;",
        "Переменная, которую безопасно читают и меняют несколько задач.", "T — тип значения, например int или double.",
        "—",
        "SharedValue<int> counter;\n\nint main()\n{\n    counter = 5;\n    ScreenTextLine(0, \"%d\", int(counter));\n    Wait(2000);\n}",
        "Одиночные чтения и записи безопасны; составные операции защищай мьютексом.");
    // The example is a plain statement although the command returns a bool; the full program shows
    // the use of that result. Nothing is sent there unless the connection was made, and the two
    // blocks have to be paired beforehand.
    addEv3CommandHelp(
        table, "ConnectRobot", "Bluetooth", "Подключиться к роботу", "ConnectRobot(peer)", "ConnectRobot(\"EV3 2\");",
        "Устанавливает Bluetooth-связь с другим блоком EV3.", "peer — имя второго блока EV3, строка.",
        "bool — true, если связь установлена.",
        "int main()\n{\n    if (ConnectRobot(\"EV3 2\"))\n    {\n        SendMessage(\"go\", true);\n    }\n}",
        "Блоки должны быть заранее сопряжены.");
    // This is the receiving half of a connection: one block waits here while the other calls
    // ConnectRobot. The program goes no further until that happens, so any setup it needs belongs
    // before this line.
    addEv3CommandHelp(table, "WaitForRobot", "Bluetooth", "Ждать подключения", "WaitForRobot()", "WaitForRobot();",
                      "Ждёт, пока к блоку подключится другой робот.", "Аргументов нет.", "Ничего (void).",
                      "int main()\n{\n    WaitForRobot();\n    ScreenTextLine(0, \"Есть связь\");\n    Wait(2000);\n}",
                      "Запускай на принимающем блоке.");
    // SendMessage has three rows, one per kind of value, so the key carries a suffix after a dot
    // to stay unique. The suffix belongs to the key alone: signature, example and sample use the
    // plain name that a program would write.
    addEv3CommandHelp(table, "SendMessage.number", "Bluetooth", "Отправить число", "SendMessage(mailbox, number)",
                      "SendMessage(\"data\", 42);",
                      "Отправляет число в именованный почтовый ящик подключённого робота.",
                      "mailbox — имя ящика.\nnumber — числовое значение.", "Ничего (void).",
                      "int main()\n{\n    ConnectRobot(\"EV3 2\");\n    SendMessage(\"distance\", 25.5);\n}",
                      "На получателе используй то же имя ящика и ReadNumber.");
    // The mailbox "name" in the example is the one read in the ReadMessage row, so the two rows
    // together form a working pair. Changing the name in one of them breaks that match.
    addEv3CommandHelp(table, "SendMessage.text", "Bluetooth", "Отправить текст", "SendMessage(mailbox, text)",
                      "SendMessage(\"name\", \"привет\");",
                      "Отправляет строку в именованный почтовый ящик подключённого робота.",
                      "mailbox — имя почтового ящика, строка.\ntext — строка.", "Ничего (void).",
                      "int main()\n{\n    ConnectRobot(\"EV3 2\");\n    SendMessage(\"name\", \"старт\");\n}",
                      "На получателе используй то же имя ящика и ReadMessage.");
    // The value is a bare true or false, without quotes, and is meant for ReadBoolean. The mailbox
    // "go" is also used in the samples of ConnectRobot and ReadBoolean.
    addEv3CommandHelp(table, "SendMessage.bool", "Bluetooth", "Отправить логическое значение",
                      "SendMessage(mailbox, flag)", "SendMessage(\"go\", true);",
                      "Отправляет true или false в именованный почтовый ящик.",
                      "mailbox — имя почтового ящика, строка.\nflag — логическое значение.", "Ничего (void).",
                      "int main()\n{\n    ConnectRobot(\"EV3 2\");\n    SendMessage(\"go\", true);\n}",
                      "На получателе используй то же имя ящика и ReadBoolean.");
    // The sample's loop runs until something arrives and has no time limit, so it goes on for ever
    // if the other robot never sends. Checking first matters because the read commands return the
    // last value, which may be an old one.
    addEv3CommandHelp(table, "MessageAvailable", "Bluetooth", "Есть сообщение?", "MessageAvailable(mailbox)",
                      "MessageAvailable(\"data\")", "Проверяет, пришло ли новое сообщение в ящик.",
                      "mailbox — имя почтового ящика, строка.", "bool — true, если есть непрочитанное сообщение.",
                      "int main()\n{\n    while (!MessageAvailable(\"data\"))\n    {\n        Wait(10);\n    }\n}",
                      "Проверяй перед чтением, чтобы не взять старое значение.");
    // A result of 0 has two meanings, a zero that was sent or no message so far. MessageAvailable
    // is the way to tell them apart before reading.
    addEv3CommandHelp(table, "ReadNumber", "Bluetooth", "Прочитать число", "ReadNumber(mailbox)",
                      "ReadNumber(\"data\")", "Читает последнее число из почтового ящика.",
                      "mailbox — имя почтового ящика, строка.", "double — число; 0, если сообщений не было.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.1f\", ReadNumber(\"data\"));\n    Wait(2000);\n}",
                      "Имя ящика должно совпадать с именем у отправителя.");
    // The text arrives as a std::string, while %s takes a C string, hence the c_str() call in the
    // sample. Passing the string object itself to the format would not work.
    addEv3CommandHelp(
        table, "ReadMessage", "Bluetooth", "Прочитать текст", "ReadMessage(mailbox)", "ReadMessage(\"name\")",
        "Читает последнюю строку из почтового ящика.", "mailbox — имя почтового ящика, строка.",
        "string — текст сообщения.",
        "int main()\n{\n    std::string text = ReadMessage(\"name\");\n    ScreenTextLine(0, \"%s\", text.c_str());\n    Wait(2000);\n}",
        "Имя ящика должно совпадать с именем у отправителя.");
    // The three readers match the three kinds of SendMessage: ReadNumber for numbers, ReadMessage
    // for text and this one for true or false. The sample prints the bool with %d, so it appears
    // as 1 or 0.
    addEv3CommandHelp(table, "ReadBoolean", "Bluetooth", "Прочитать логическое значение", "ReadBoolean(mailbox)",
                      "ReadBoolean(\"go\")", "Читает последнее логическое значение из ящика.",
                      "mailbox — имя почтового ящика, строка.", "bool — полученное значение.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", ReadBoolean(\"go\"));\n    Wait(2000);\n}",
                      "Имя ящика должно совпадать с именем у отправителя.");
    // The position is absolute, so the sample's second call, with 0, brings the shaft back to
    // where it was reset; with SetMotorDegrees a 0 would mean no movement. The default here is
    // wait = false, the reverse of SetMotorDegrees, so the sample passes true to keep the second
    // move from replacing the first.
    addEv3CommandHelp(
        table, "SetMotorTarget", "Моторы", "Повернуть в положение",
        "SetMotorTarget(port, position, speed, wait = false)", "SetMotorTarget(B, 90, 40);",
        "Поворачивает вал в заданное положение относительно нуля энкодера.",
        "port — A, B, C или D.\nposition — целевой угол вала в градусах от нуля энкодера.\nspeed — скорость от −100 до 100 %. Отрицательное значение меняет направление.\nwait — true: команда ждёт конца движения; false: программа сразу идёт дальше.",
        "Ничего (void).",
        "int main()\n{\n    ResetMotorEncoder(B);\n    SetMotorTarget(B, 90, 40, true);\n    Wait(500);\n    SetMotorTarget(B, 0, 40, true);\n}",
        "В отличие от SetMotorDegrees, положение считается от нуля, а не от текущего угла.");
    // Target and encoder share the same zero, so their difference is the distance left. With a
    // target of 360 and an encoder reading of 100, 260 degrees remain.
    addEv3CommandHelp(table, "GetMotorTarget", "Моторы", "Целевое положение", "GetMotorTarget(port)",
                      "GetMotorTarget(B)", "Возвращает положение, к которому движется мотор.", "port — A, B, C или D.",
                      "double — угол в градусах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetMotorTarget(B));\n    Wait(2000);\n}",
                      "Сравни с GetMotorEncoder, чтобы узнать, сколько осталось.");
    // The setting lasts for later commands, so it is made once, before the motors start. In the
    // sample both motors then get the same speed of 30, and the one mounted in mirror image turns
    // the other way.
    addEv3CommandHelp(
        table, "SetMotorReversed", "Моторы", "Обратить направление", "SetMotorReversed(port, reversed)",
        "SetMotorReversed(B, true);", "Меняет направление вращения мотора для всех следующих команд.",
        "port — A, B, C или D.\nreversed — true меняет направление вращения мотора.", "Ничего (void).",
        "int main()\n{\n    SetMotorReversed(C, true);\n    SetMotorSpeed(B, 30);\n    SetMotorSpeed(C, 30);\n    Wait(1000);\n    StopAllMotors();\n}",
        "Удобно, когда мотор установлен зеркально.");
    // The sample sets the mode before the motor starts, since it describes how a later stop is
    // carried out and does not stop anything itself. True means braking, the same sense as the
    // brake parameter of the other motor commands.
    addEv3CommandHelp(
        table, "SetMotorBrakeMode", "Моторы", "Режим торможения", "SetMotorBrakeMode(port, brake)",
        "SetMotorBrakeMode(B, true);", "Задаёт, как мотор останавливается по умолчанию: торможением или по инерции.",
        "port — A, B, C или D.\nbrake — true: тормозить, false: останавливаться по инерции.", "Ничего (void).",
        "int main()\n{\n    SetMotorBrakeMode(B, false);\n    SetMotorSpeed(B, 40);\n    Wait(1000);\n    StopMotor(B);\n}",
        "Торможение точнее, но расходует заряд.");
    // This reads back the setting and not the way the shaft is turning at the moment: a motor that
    // is standing still can report true. It changes only through SetMotorReversed.
    addEv3CommandHelp(table, "GetMotorReversed", "Моторы", "Направление обращено?", "GetMotorReversed(port)",
                      "GetMotorReversed(B)", "Сообщает, обращено ли направление мотора.", "port — A, B, C или D.",
                      "bool — true, если направление обращено.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetMotorReversed(B));\n    Wait(2000);\n}",
                      "Значение меняет SetMotorReversed.");
    // The title repeats that of SetMotorBrakeMode, so a title cannot serve to identify a row,
    // while the key can. The result uses the same meaning as that command's argument and can be
    // passed back to restore an earlier mode.
    addEv3CommandHelp(table, "GetMotorBrakeMode", "Моторы", "Режим торможения", "GetMotorBrakeMode(port)",
                      "GetMotorBrakeMode(B)", "Возвращает режим остановки мотора.", "port — A, B, C или D.",
                      "bool — true: торможение, false: по инерции.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetMotorBrakeMode(B));\n    Wait(2000);\n}",
                      "Значение меняет SetMotorBrakeMode.");
    // One turn per minute is 6 degrees per second, so the 165 rpm or so given in the note is about
    // 990 degrees per second. The percentages of GetMotorSpeed are another unit and cannot be
    // compared with it directly.
    addEv3CommandHelp(table, "GetMotorRPM", "Моторы", "Обороты в минуту", "GetMotorRPM(port)", "GetMotorRPM(B)",
                      "Возвращает скорость вращения вала в оборотах в минуту.", "port — A, B, C или D.",
                      "double — обороты в минуту.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.0f\", GetMotorRPM(B));\n    Wait(2000);\n}",
                      "Большой мотор EV3 даёт около 160–170 об/мин без нагрузки.");
    // Both motors are started first and waited for afterwards, so they turn together and the
    // program goes on when the slower one is done. The order of the two waits does not matter: for
    // a motor that has already finished, there is nothing left to wait for.
    addEv3CommandHelp(
        table, "WaitUntilMotorStop", "Моторы", "Ждать остановки мотора", "WaitUntilMotorStop(port)",
        "WaitUntilMotorStop(B);", "Ждёт, пока мотор закончит движение на угол или время.", "port — A, B, C или D.",
        "Ничего (void).",
        "int main()\n{\n    ResetMotorEncoder(B);\n    ResetMotorEncoder(C);\n    SetMotorTarget(B, 360, 50);\n    SetMotorTarget(C, 360, 50);\n    WaitUntilMotorStop(B);\n    WaitUntilMotorStop(C);\n}",
        "Используй после команд с wait = false.");
    // The ratio stands before the speed, so SetMotorSync(B, C, 0, 40) means straight ahead at 40
    // percent. The movement has no end of its own, and the sample supplies one with Wait and
    // StopAllMotors.
    addEv3CommandHelp(
        table, "SetMotorSync", "Моторы", "Синхронное движение", "SetMotorSync(first, second, ratio, speed)",
        "SetMotorSync(B, C, 0, 40);", "Запускает два мотора согласованно: ratio задаёт поворот, скорость — общий темп.",
        "first — первый мотор пары (A–D).\nsecond — второй мотор пары (A–D).\nratio — поворот от −100 до 100: 0 — прямо, ±100 — разворот на месте.\nspeed — скорость от −100 до 100 %.",
        "Ничего (void).", "int main()\n{\n    SetMotorSync(B, C, 0, 40);\n    Wait(1500);\n    StopAllMotors();\n}",
        "Моторы работают до остановки; добавь Wait и StopAllMotors.");
    // The time stands before the speed, the reverse of SetMotorTime. Both are plain numbers, so a
    // swapped pair would still compile: in the example 2000 is the time in milliseconds and 40 the
    // percentage.
    addEv3CommandHelp(
        table, "SetMotorSyncTime", "Моторы", "Синхронно на время",
        "SetMotorSyncTime(first, second, ratio, milliseconds, speed)", "SetMotorSyncTime(B, C, 0, 2000, 40);",
        "Ведёт два мотора согласованно заданное время.",
        "first — первый мотор пары (A–D).\nsecond — второй мотор пары (A–D).\nratio — поворот от −100 до 100: 0 — прямо, ±100 — разворот на месте.\nmilliseconds — время в миллисекундах.\nspeed — скорость от −100 до 100 %.",
        "Ничего (void).", "int main()\n{\n    SetMotorSyncTime(B, C, 50, 1000, 40);\n}",
        "При ratio ±100 робот разворачивается на месте.");
    // The angle stands before the speed, whereas SetMotorDegrees takes the speed first, and there
    // is no brake parameter here. Only the first motor of the pair is measured, so with a ratio
    // other than 0 the second may turn by another angle. The sample's 720 is two turns of motor B.
    addEv3CommandHelp(
        table, "SetMotorSyncEncoder", "Моторы", "Синхронно на угол",
        "SetMotorSyncEncoder(first, second, ratio, degrees, speed, wait = true)",
        "SetMotorSyncEncoder(B, C, 0, 360, 40);",
        "Ведёт два мотора согласованно, пока первый не повернётся на заданный угол.",
        "first — первый мотор пары (A–D).\nsecond — второй мотор пары (A–D).\nratio — поворот от −100 до 100: 0 — прямо, ±100 — разворот на месте.\ndegrees — угол первого мотора в градусах.\nspeed — скорость от −100 до 100 %.\nwait — true: команда ждёт конца движения; false: программа сразу идёт дальше.",
        "Ничего (void).", "int main()\n{\n    SetMotorSyncEncoder(B, C, 0, 720, 40);\n}",
        "Угол считается по первому мотору пары.");
    // The size is a count and the coordinates start at 0, so the last usable point is width - 1,
    // height - 1, that is 177, 127. Other rows give their coordinate ranges from these same
    // figures.
    addEv3CommandHelp(
        table, "GetScreenSize", "Экран", "Размер экрана", "GetScreenSize()", "GetScreenSize()",
        "Возвращает ширину и высоту экрана.", "Аргументов нет.", "ScreenSize — поля width и height.",
        "int main()\n{\n    ScreenSize s = GetScreenSize();\n    ScreenTextLine(0, \"%d x %d\", s.width, s.height);\n    Wait(2000);\n}",
        "Экран EV3 — 178 × 128 пикселей.");
    // The font applies to text written after the call, so the sample selects it before
    // ScreenTextLine. Text already on the screen is not covered by it.
    addEv3CommandHelp(table, "SelectFont", "Экран", "Выбрать шрифт", "SelectFont(font)", "SelectFont(Large);",
                      "Задаёт шрифт для следующих команд вывода текста.",
                      "font — шрифт: Normal, Small, Large или Tiny.", "Ничего (void).",
                      "int main()\n{\n    SelectFont(Large);\n    ScreenTextLine(0, \"Крупно\");\n    Wait(2000);\n}",
                      "Крупный шрифт вмещает меньше строк.");
    // Reading the font first lets a program change it for a while and then hand the old value back
    // to SelectFont.
    addEv3CommandHelp(table, "GetScreenFont", "Экран", "Текущий шрифт", "GetScreenFont()", "GetScreenFont()",
                      "Возвращает шрифт, выбранный для вывода текста.", "Аргументов нет.",
                      "ScreenFont — текущий шрифт.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetScreenFont());\n    Wait(2000);\n}",
                      "Шрифт меняет SelectFont.");
    // Once the update is off, drawing commands no longer show their result straight away, so the
    // sample needs UpdateScreen to make the rectangle visible. Leaving that line out would leave
    // the drawing unseen.
    addEv3CommandHelp(
        table, "SetScreenAutoUpdate", "Экран", "Автообновление экрана", "SetScreenAutoUpdate(enabled)",
        "SetScreenAutoUpdate(false);", "Включает или выключает немедленный показ рисунков на экране.",
        "enabled — true включает автоматическое обновление, false выключает.", "Ничего (void).",
        "int main()\n{\n    SetScreenAutoUpdate(false);\n    DrawRect(10, 10, 50, 30);\n    UpdateScreen();\n    Wait(2000);\n}",
        "Выключи автообновление, чтобы сложный рисунок появился без мерцания, и вызови UpdateScreen.");
    // This is the second half of the pattern begun with SetScreenAutoUpdate(false): draw
    // everything first, then show it in one step. The circle in the sample appears only at this
    // call.
    addEv3CommandHelp(
        table, "UpdateScreen", "Экран", "Обновить экран", "UpdateScreen()", "UpdateScreen();",
        "Показывает на экране всё нарисованное с прошлого обновления.", "Аргументов нет.", "Ничего (void).",
        "int main()\n{\n    SetScreenAutoUpdate(false);\n    DrawCircle(89, 64, 20);\n    UpdateScreen();\n    Wait(2000);\n}",
        "Нужна, когда автообновление выключено.");
    // The sample clears and redraws between the two calls, so the blank screen in the middle is
    // never shown. That is what prevents the flicker, and it works only if clearing the screen
    // also falls inside the pair.
    addEv3CommandHelp(
        table, "BeginScreenUpdate", "Экран", "Начать кадр", "BeginScreenUpdate()", "BeginScreenUpdate();",
        "Откладывает показ рисунков до EndScreenUpdate.", "Аргументов нет.", "Ничего (void).",
        "int main()\n{\n    BeginScreenUpdate();\n    ClearScreen();\n    FillCircle(89, 64, 10);\n    EndScreenUpdate();\n    Wait(2000);\n}",
        "Пары Begin/End удобны для анимации без мерцания.");
    // Each begin needs its own end, so a function that returns early between the two leaves its
    // frame unfinished. Nothing drawn since BeginScreenUpdate is shown before this call.
    addEv3CommandHelp(
        table, "EndScreenUpdate", "Экран", "Закончить кадр", "EndScreenUpdate()", "EndScreenUpdate();",
        "Показывает кадр, нарисованный после BeginScreenUpdate.", "Аргументов нет.", "Ничего (void).",
        "int main()\n{\n    BeginScreenUpdate();\n    ScreenTextLine(0, \"Кадр\");\n    EndScreenUpdate();\n    Wait(2000);\n}",
        "Каждому BeginScreenUpdate нужен свой EndScreenUpdate.");
    // Position and format work as in ScreenText, and only the colours are exchanged. Changes to
    // the parameter text of one of these two rows generally apply to the other.
    addEv3CommandHelp(
        table, "ScreenInverseText", "Экран", "Инверсный текст", "ScreenInverseText(x, y, text, ...)",
        "ScreenInverseText(0, 0, \"Меню\");", "Выводит белый текст на чёрном фоне.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).", "int main()\n{\n    ScreenInverseText(0, 0, \"Меню\");\n    Wait(2000);\n}",
        "Удобно для выделения пункта меню.");
    // The position is a line number and not a pixel, and the old content of the line is erased
    // first. That makes it fit for values that change: a shorter number leaves no digits of a
    // longer one behind, which is why so many samples in this table use it.
    addEv3CommandHelp(
        table, "ScreenTextLine", "Экран", "Текст в строке", "ScreenTextLine(line, text, ...)",
        "ScreenTextLine(0, \"Привет\");",
        "Выводит текст в строку экрана с заданным номером, стирая прежнее содержимое строки.",
        "line — номер строки экрана, 0 — верхняя.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).",
        "int main()\n{\n    ScreenTextLine(1, \"Расстояние %.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
        "Формат работает как в printf.");
    // The command works out the column from the length of the text, so the call has no x. Text
    // whose length changes will therefore shift sideways from one call to the next.
    addEv3CommandHelp(
        table, "ScreenCenteredTextLine", "Экран", "Текст по центру", "ScreenCenteredTextLine(line, text, ...)",
        "ScreenCenteredTextLine(0, \"Привет\");", "Выводит текст по центру строки экрана.",
        "line — номер строки экрана, 0 — верхняя.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).",
        "int main()\n{\n    ScreenCenteredTextLine(1, \"Расстояние %.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
        "Формат работает как в printf.");
    // The line number has the same meaning as in ScreenTextLine, with 0 at the top. The %.1f in
    // the sample suits the double that GetUltrasonicDistance returns.
    addEv3CommandHelp(
        table, "ScreenBigTextLine", "Экран", "Крупный текст", "ScreenBigTextLine(line, text, ...)",
        "ScreenBigTextLine(0, \"Привет\");", "Выводит крупный текст в строку экрана.",
        "line — номер строки экрана, 0 — верхняя.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).",
        "int main()\n{\n    ScreenBigTextLine(1, \"Расстояние %.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
        "Формат работает как в printf.");
    // This unites the two rows before it, large text and centred text, and takes the same
    // arguments. The sample differs from theirs only in the name of the call, so a correction to
    // one is usually needed in all of them.
    addEv3CommandHelp(
        table, "ScreenCenteredBigTextLine", "Экран", "Крупный текст по центру",
        "ScreenCenteredBigTextLine(line, text, ...)", "ScreenCenteredBigTextLine(0, \"Привет\");",
        "Выводит крупный текст по центру строки экрана.",
        "line — номер строки экрана, 0 — верхняя.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).",
        "int main()\n{\n    ScreenCenteredBigTextLine(1, \"Расстояние %.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
        "Формат работает как в printf.");
    // It is addressed by line, while ScreenInverseText is addressed by pixel. Both give white on
    // black, so the choice depends on how the rest of the screen is laid out.
    addEv3CommandHelp(
        table, "ScreenInverseTextLine", "Экран", "Инверсная строка", "ScreenInverseTextLine(line, text, ...)",
        "ScreenInverseTextLine(0, \"Привет\");", "Выводит строку белым текстом на чёрном фоне.",
        "line — номер строки экрана, 0 — верхняя.\ntext — строка или формат в стиле printf (%d, %f, %s).\n... — значения для подстановки в формат.",
        "Ничего (void).",
        "int main()\n{\n    ScreenInverseTextLine(1, \"Расстояние %.1f\", GetUltrasonicDistance(S4));\n    Wait(2000);\n}",
        "Формат работает как в printf.");
    addEv3CommandHelp(
        table, "ClearScreenLine", "Экран", "Очистить строку", "ClearScreenLine(line)", "ClearScreenLine(0);",
        "Стирает одну строку экрана.", "line — номер строки экрана, 0 — верхняя.", "Ничего (void).",
        "int main()\n{\n    ScreenTextLine(2, \"Временно\");\n    Wait(1000);\n    ClearScreenLine(2);\n    Wait(1000);\n}",
        "Остальные строки не меняются.");
    addEv3CommandHelp(table, "ScrollScreen", "Экран", "Прокрутить экран", "ScrollScreen(pixels)", "ScrollScreen(8);",
                      "Сдвигает изображение на экране вверх.",
                      "pixels — на сколько пикселей сдвинуть изображение вверх.", "Ничего (void).",
                      "int main()\n{\n    ScreenTextLine(11, \"Снизу\");\n    ScrollScreen(16);\n    Wait(2000);\n}",
                      "Освободившаяся полоса внизу становится белой.");
    // The loop visits x = 0, 4, 8 and so on up to 176, which makes 45 points of a dotted line
    // across row 64. Its limit is 178 because the last column is 177. The third argument is left
    // out and defaults to black.
    addEv3CommandHelp(
        table, "SetPixel", "Экран", "Точка", "SetPixel(x, y, black = true)", "SetPixel(10, 10);",
        "Закрашивает одну точку экрана.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nblack — true рисует чёрную точку, false — белую.",
        "Ничего (void).",
        "int main()\n{\n    for (int x = 0; x < 178; x += 4)\n    {\n        SetPixel(x, 64);\n    }\n    Wait(2000);\n}",
        "Точки вне экрана не рисуются.");
    // The sample fills a black square first, since a white point on a white screen could not be
    // seen. The point 10, 10 lies inside that square, which covers columns and rows 0 to 19.
    addEv3CommandHelp(table, "ClearPixel", "Экран", "Стереть точку", "ClearPixel(x, y)", "ClearPixel(10, 10);",
                      "Делает одну точку экрана белой.",
                      "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.",
                      "Ничего (void).",
                      "int main()\n{\n    FillRect(0, 0, 20, 20);\n    ClearPixel(10, 10);\n    Wait(2000);\n}",
                      "То же, что SetPixel с black = false.");
    // The result depends on what is already there: black becomes white and white becomes black.
    // Two calls on the same point cancel out, which allows a mark to be removed without knowing
    // what was under it.
    addEv3CommandHelp(table, "InvertPixel", "Экран", "Инвертировать точку", "InvertPixel(x, y)", "InvertPixel(10, 10);",
                      "Меняет цвет одной точки на противоположный.",
                      "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.",
                      "Ничего (void).", "int main()\n{\n    InvertPixel(10, 10);\n    Wait(2000);\n}",
                      "Повторный вызов возвращает прежний цвет.");
    // The argument is evaluated before the text is written, so the sample reports the point as it
    // was before ScreenTextLine changed the screen. A point outside the screen also gives false,
    // so false alone does not prove that the point exists.
    addEv3CommandHelp(table, "GetPixel", "Экран", "Цвет точки", "GetPixel(x, y)", "GetPixel(10, 10)",
                      "Сообщает, чёрная ли точка экрана.",
                      "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.",
                      "bool — true для чёрной точки.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetPixel(10, 10));\n    Wait(2000);\n}",
                      "Точки вне экрана считаются белыми.");
    // Both ends are given as points, not as a start and a length. The example therefore ends at
    // 177, 127, the last column and row, where a width and height would be 178 and 128.
    addEv3CommandHelp(
        table, "DrawLine", "Экран", "Линия", "DrawLine(x1, y1, x2, y2)", "DrawLine(0, 0, 177, 127);", "Рисует отрезок.",
        "x1 — столбец начальной точки.\ny1 — строка начальной точки.\nx2 — столбец конечной точки.\ny2 — строка конечной точки.",
        "Ничего (void).", "int main()\n{\n    DrawLine(0, 64, 177, 64);\n    Wait(2000);\n}",
        "Координаты могут выходить за экран: лишняя часть обрезается.");
    // Given the same four numbers, it removes what DrawLine drew. It paints white whatever was
    // there before, so a picture crossed by the line is not restored.
    addEv3CommandHelp(
        table, "EraseLine", "Экран", "Стереть линию", "EraseLine(x1, y1, x2, y2)", "EraseLine(0, 0, 177, 127);",
        "Рисует отрезок белым.",
        "x1 — столбец начальной точки.\ny1 — строка начальной точки.\nx2 — столбец конечной точки.\ny2 — строка конечной точки.",
        "Ничего (void).", "int main()\n{\n    EraseLine(0, 64, 177, 64);\n    Wait(2000);\n}",
        "Координаты могут выходить за экран: лишняя часть обрезается.");
    // Unlike EraseLine, a second call with the same ends brings the earlier picture back. This
    // makes it usable for a moving line over a drawing.
    addEv3CommandHelp(
        table, "InvertLine", "Экран", "Инвертировать линию", "InvertLine(x1, y1, x2, y2)",
        "InvertLine(0, 0, 177, 127);", "Инвертирует точки отрезка.",
        "x1 — столбец начальной точки.\ny1 — строка начальной точки.\nx2 — столбец конечной точки.\ny2 — строка конечной точки.",
        "Ничего (void).", "int main()\n{\n    InvertLine(0, 64, 177, 64);\n    Wait(2000);\n}",
        "Координаты могут выходить за экран: лишняя часть обрезается.");
    // The last two numbers are a size and not a second corner, unlike DrawLine. The sample's 20,
    // 20, 80, 50 covers columns 20 to 99 and rows 20 to 69.
    addEv3CommandHelp(
        table, "DrawRect", "Экран", "Нарисовать прямоугольник", "DrawRect(x, y, width, height)",
        "DrawRect(10, 10, 60, 40);", "Рисует контур фигуры: прямоугольник.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).", "int main()\n{\n    DrawRect(20, 20, 80, 50);\n    Wait(2000);\n}",
        "x и y задают левый верхний угол описанного прямоугольника.");
    // The same four numbers cover the same area as in DrawRect, border included, so an outline
    // drawn there vanishes under the fill. Other rows use FillRect(0, 0, 178, 128) to blacken the
    // whole screen.
    addEv3CommandHelp(
        table, "FillRect", "Экран", "Закрасить прямоугольник", "FillRect(x, y, width, height)",
        "FillRect(10, 10, 60, 40);", "Рисует закрашенную фигуру: прямоугольник.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).", "int main()\n{\n    FillRect(20, 20, 80, 50);\n    Wait(2000);\n}",
        "Закрашивается и граница фигуры.");
    // The sample first blackens the entire screen, 178 by 128, so that the white rectangle stands
    // out. On a cleared screen the call would change nothing that can be seen.
    addEv3CommandHelp(
        table, "EraseRect", "Экран", "Стереть прямоугольник", "EraseRect(x, y, width, height)",
        "EraseRect(10, 10, 60, 40);", "",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).",
        "int main()\n{\n    FillRect(0, 0, 178, 128);\n    EraseRect(20, 20, 80, 50);\n    Wait(2000);\n}",
        "Стирание удобно для обновления части экрана.");
    // The sample writes text before the inversion so that both effects show: the background turns
    // black and the letters under the rectangle turn white. Swapping the two lines would give
    // another picture.
    addEv3CommandHelp(
        table, "InvertRect", "Экран", "Инвертировать прямоугольник", "InvertRect(x, y, width, height)",
        "InvertRect(10, 10, 60, 40);", "",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).",
        "int main()\n{\n    ScreenTextLine(3, \"Инверсия\");\n    InvertRect(20, 20, 80, 50);\n    Wait(2000);\n}",
        "Повторная инверсия возвращает прежний рисунок.");
    // The ellipse is given by the rectangle around it and not by its centre, unlike DrawCircle.
    // The sample's box starts at 40, 30 and measures 80 by 50, so the middle of the figure lies
    // near 80, 55.
    addEv3CommandHelp(
        table, "DrawEllipse", "Экран", "Нарисовать эллипс", "DrawEllipse(x, y, width, height)",
        "DrawEllipse(30, 20, 60, 40);", "Рисует контур фигуры: эллипс.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).", "int main()\n{\n    DrawEllipse(40, 30, 80, 50);\n    Wait(2000);\n}",
        "x и y задают левый верхний угол описанного прямоугольника.");
    // It takes the same surrounding rectangle as DrawEllipse, so equal arguments give the filled
    // form of the same outline. With equal width and height the figure is a circle.
    addEv3CommandHelp(
        table, "FillEllipse", "Экран", "Закрасить эллипс", "FillEllipse(x, y, width, height)",
        "FillEllipse(30, 20, 60, 40);", "Рисует закрашенную фигуру: эллипс.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).", "int main()\n{\n    FillEllipse(40, 30, 80, 50);\n    Wait(2000);\n}",
        "Закрашивается и граница фигуры.");
    // Only the ellipse turns white, not its surrounding rectangle, so the corners of the box keep
    // their content. The black background in the sample makes this visible.
    addEv3CommandHelp(
        table, "EraseEllipse", "Экран", "Стереть эллипс", "EraseEllipse(x, y, width, height)",
        "EraseEllipse(30, 20, 60, 40);", "",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).",
        "int main()\n{\n    FillRect(0, 0, 178, 128);\n    EraseEllipse(40, 30, 80, 50);\n    Wait(2000);\n}",
        "Стирание удобно для обновления части экрана.");
    // The points inside the ellipse change and the corners of the box stay as they are. Calling it
    // again with exactly the same four numbers undoes it; a shifted box would leave traces.
    addEv3CommandHelp(
        table, "InvertEllipse", "Экран", "Инвертировать эллипс", "InvertEllipse(x, y, width, height)",
        "InvertEllipse(30, 20, 60, 40);", "",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nwidth — ширина в пикселях.\nheight — высота в пикселях.",
        "Ничего (void).",
        "int main()\n{\n    ScreenTextLine(3, \"Инверсия\");\n    InvertEllipse(40, 30, 80, 50);\n    Wait(2000);\n}",
        "Повторная инверсия возвращает прежний рисунок.");
    // The first two numbers are the centre here, while for rectangles and ellipses they are the
    // top left corner. With centre 89, 64 and radius 30 the circle reaches from column 59 to 119
    // and from row 34 to 94, in the middle of the screen.
    addEv3CommandHelp(table, "DrawCircle", "Экран", "Нарисовать окружность", "DrawCircle(x, y, radius)",
                      "DrawCircle(89, 64, 20);", "Рисует окружность с центром в заданной точке.",
                      "x — столбец центра.\ny — строка центра.\nradius — радиус в пикселях.", "Ничего (void).",
                      "int main()\n{\n    DrawCircle(89, 64, 30);\n    Wait(2000);\n}", "x и y — центр окружности.");
    // Centre and radius mean the same as in DrawCircle, so the two can be laid over each other.
    // Doubling the radius gives the width of the figure, not its radius, when turning this into a
    // FillEllipse call.
    addEv3CommandHelp(table, "FillCircle", "Экран", "Закрасить круг", "FillCircle(x, y, radius)",
                      "FillCircle(89, 64, 20);", "Рисует закрашенный круг.",
                      "x — столбец центра.\ny — строка центра.\nradius — радиус в пикселях.", "Ничего (void).",
                      "int main()\n{\n    FillCircle(89, 64, 30);\n    Wait(2000);\n}", "x и y — центр круга.");
    // The black fill comes first in the sample because the erased circle is white. To remove a
    // figure made with FillCircle, pass the same centre and radius.
    addEv3CommandHelp(table, "EraseCircle", "Экран", "Стереть круг", "EraseCircle(x, y, radius)",
                      "EraseCircle(89, 64, 20);", "",
                      "x — столбец центра.\ny — строка центра.\nradius — радиус в пикселях.", "Ничего (void).",
                      "int main()\n{\n    FillRect(0, 0, 178, 128);\n    EraseCircle(89, 64, 30);\n    Wait(2000);\n}",
                      "x и y — центр круга.");
    // The sample blackens the left half only: a width of 89 covers columns 0 to 88. The circle is
    // centred on column 89, right at the edge, so its left part turns white and its right part
    // black, which shows both directions of the change.
    addEv3CommandHelp(table, "InvertCircle", "Экран", "Инвертировать круг", "InvertCircle(x, y, radius)",
                      "InvertCircle(89, 64, 20);", "",
                      "x — столбец центра.\ny — строка центра.\nradius — радиус в пикселях.", "Ничего (void).",
                      "int main()\n{\n    FillRect(0, 0, 89, 128);\n    InvertCircle(89, 64, 30);\n    Wait(2000);\n}",
                      "x и y — центр круга.");
    // The path in the example has no folder, so the picture is looked for beside the program on
    // the block. The inverted argument may be left out and is then false.
    addEv3CommandHelp(
        table, "DrawImage", "Экран", "Показать картинку", "DrawImage(x, y, path, inverted = false)",
        "DrawImage(0, 0, \"logo.rgf\");", "Рисует картинку из файла в формате RGF.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\npath — путь к файлу картинки .rgf.\ninverted — true рисует картинку в инверсных цветах.",
        "Ничего (void).", "int main()\n{\n    DrawImage(0, 0, \"logo.rgf\");\n    Wait(2000);\n}",
        "Файл должен лежать на блоке; путь считается от папки программы.");
    // The icon is written with the ScreenIcon:: prefix, which a copied call needs. The size
    // defaults to 16, and at that size row 56 centres the icon vertically: (128 - 16) / 2 = 56.
    addEv3CommandHelp(
        table, "DrawIcon", "Экран", "Показать значок", "DrawIcon(x, y, icon, size = 16)",
        "DrawIcon(80, 56, ScreenIcon::Check);", "Рисует встроенный значок.",
        "x — столбец в пикселях, 0–177 слева направо.\ny — строка в пикселях, 0–127 сверху вниз.\nicon — значок из набора ScreenIcon.\nsize — размер значка в пикселях.",
        "Ничего (void).", "int main()\n{\n    DrawIcon(80, 56, ScreenIcon::Check);\n    Wait(2000);\n}",
        "Значки бывают размером 16 и 24 пикселя.");
    // The default leaves the counter running, so repeated calls return a growing total. With reset
    // = true each call returns only the presses since the previous one.
    addEv3CommandHelp(
        table, "GetButtonPressCount", "Кнопки и свет", "Число нажатий", "GetButtonPressCount(button, reset = false)",
        "GetButtonPressCount(Enter)", "Считает нажатия кнопки с начала программы или последнего сброса.",
        "button — кнопка блока: Up, Down, Left, Right, Enter или Back.\nreset — true обнуляет счётчик после чтения.",
        "int — число нажатий.",
        "int main()\n{\n    ScreenTextLine(0, \"%d\", GetButtonPressCount(Enter));\n    Wait(2000);\n}",
        "С reset = true счётчик обнуляется после чтения.");
    // This counts the other half of a press. While a button is held down the press count can be
    // one ahead of this one, so the two counters need not be equal at any given moment.
    addEv3CommandHelp(
        table, "GetButtonReleaseCount", "Кнопки и свет", "Число отпусканий",
        "GetButtonReleaseCount(button, reset = false)", "GetButtonReleaseCount(Enter)", "Считает отпускания кнопки.",
        "button — кнопка блока: Up, Down, Left, Right, Enter или Back.\nreset — true обнуляет счётчик после чтения.",
        "int — число отпусканий.",
        "int main()\n{\n    ScreenTextLine(0, \"%d\", GetButtonReleaseCount(Enter));\n    Wait(2000);\n}",
        "С reset = true счётчик обнуляется после чтения.");
    // The default 63 has its six lowest bits set, which agrees with the six buttons named in the
    // other rows. The return value says which button it was, useful when several were allowed; the
    // example ignores it.
    addEv3CommandHelp(table, "WaitForButtonPress", "Кнопки и свет", "Ждать нажатия", "WaitForButtonPress(mask = 63)",
                      "WaitForButtonPress();", "Ждёт нажатия любой из выбранных кнопок.",
                      "mask — набор кнопок через |; 63 означает любую кнопку.", "BrickButton — нажатая кнопка.",
                      "int main()\n{\n    ScreenTextLine(0, \"Нажми кнопку\");\n    WaitForButtonPress();\n}",
                      "Без аргумента подходит любая кнопка.");
    // The parameter is a single button and has no default, unlike the mask of WaitForButtonPress.
    // The sample waits for the press and then the release, so that the next wait in a program does
    // not react to the same press.
    addEv3CommandHelp(table, "WaitForButtonRelease", "Кнопки и свет", "Ждать отпускания",
                      "WaitForButtonRelease(button)", "WaitForButtonRelease(Enter);",
                      "Ждёт, пока кнопка будет отпущена.",
                      "button — кнопка блока: Up, Down, Left, Right, Enter или Back.", "Ничего (void).",
                      "int main()\n{\n    WaitForButtonPress(Enter);\n    WaitForButtonRelease(Enter);\n}",
                      "Так одно нажатие не сработает дважды.");
    // It has to come directly before the wait, as in the sample. A press made between an earlier
    // clearing and the wait would be remembered and end the wait at once.
    addEv3CommandHelp(table, "ClearButtonEvents", "Кнопки и свет", "Сбросить нажатия", "ClearButtonEvents()",
                      "ClearButtonEvents();", "Забывает накопленные нажатия и отпускания кнопок.", "Аргументов нет.",
                      "Ничего (void).", "int main()\n{\n    ClearButtonEvents();\n    WaitForButtonPress();\n}",
                      "Вызови перед ожиданием, чтобы старое нажатие не сработало.");
    // The sample sends the release right after the press, because a simulated press on its own
    // would leave the button looking held down. Both calls have to name the same button.
    addEv3CommandHelp(table, "GenerateButtonPress", "Кнопки и свет", "Имитировать нажатие",
                      "GenerateButtonPress(button)", "GenerateButtonPress(Enter);",
                      "Создаёт событие нажатия кнопки, как будто её нажали.",
                      "button — кнопка блока: Up, Down, Left, Right, Enter или Back.", "Ничего (void).",
                      "int main()\n{\n    GenerateButtonPress(Enter);\n    GenerateButtonRelease(Enter);\n}",
                      "Полезно для проверки меню без робота.");
    // The sample repeats that of GenerateButtonPress, since the two calls belong together and the
    // press comes first.
    addEv3CommandHelp(table, "GenerateButtonRelease", "Кнопки и свет", "Имитировать отпускание",
                      "GenerateButtonRelease(button)", "GenerateButtonRelease(Enter);",
                      "Создаёт событие отпускания кнопки.",
                      "button — кнопка блока: Up, Down, Left, Right, Enter или Back.", "Ничего (void).",
                      "int main()\n{\n    GenerateButtonPress(Enter);\n    GenerateButtonRelease(Enter);\n}",
                      "Используй в паре с GenerateButtonPress.");
    // The volume is set before PlayTone so that the tone already uses it. It stays in force until
    // the program ends or another call changes it.
    addEv3CommandHelp(table, "SetSoundVolume", "Звук", "Громкость", "SetSoundVolume(volume)", "SetSoundVolume(50);",
                      "Задаёт громкость звука.", "volume — громкость 0–100 %.", "Ничего (void).",
                      "int main()\n{\n    SetSoundVolume(30);\n    PlayTone(440, 500);\n    Wait(500);\n}",
                      "Громкость сохраняется до конца программы.");
    // The number uses the same 0 to 100 scale as SetSoundVolume, so it can be saved and passed
    // back to restore the earlier volume.
    addEv3CommandHelp(table, "GetSoundVolume", "Звук", "Текущая громкость", "GetSoundVolume()", "GetSoundVolume()",
                      "Возвращает установленную громкость.", "Аргументов нет.", "int — громкость 0–100 %.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetSoundVolume());\n    Wait(2000);\n}",
                      "Меняется командой SetSoundVolume.");
    // The default does not wait for the end of the sound. The sample passes true because nothing
    // follows the call: with false, main would return while the file had only just begun.
    addEv3CommandHelp(table, "PlaySoundFile", "Звук", "Проиграть файл", "PlaySoundFile(path, wait = false)",
                      "PlaySoundFile(\"hello.rsf\");", "Проигрывает звуковой файл RSF.",
                      "path — путь к файлу .rsf.\nwait — true: ждать конца звука.", "Ничего (void).",
                      "int main()\n{\n    PlaySoundFile(\"hello.rsf\", true);\n}", "Файл должен лежать на блоке.");
    // The tone in the sample is set to last five seconds and is cut off after half a second, which
    // shows that the length given to PlayTone is no obstacle. Tones still waiting in the queue are
    // dropped too.
    addEv3CommandHelp(table, "StopSound", "Звук", "Остановить звук", "StopSound()", "StopSound();",
                      "Прерывает звучащий тон или файл.", "Аргументов нет.", "Ничего (void).",
                      "int main()\n{\n    PlayTone(440, 5000);\n    Wait(500);\n    StopSound();\n}",
                      "Очередь тонов тоже очищается.");
    // The sample queues two tones and clears them at once, so there is no pause in which they
    // could be heard through. The note adds that the sound now playing ends too, not just the
    // waiting ones.
    addEv3CommandHelp(table, "ClearSounds", "Звук", "Очистить очередь звуков", "ClearSounds()", "ClearSounds();",
                      "Удаляет тоны, ждущие в очереди.", "Аргументов нет.", "Ничего (void).",
                      "int main()\n{\n    QueueTone(440, 500);\n    QueueTone(660, 500);\n    ClearSounds();\n}",
                      "Текущий звук останавливается.");
    // The loop ends when the 800 ms tone is over, without the length being written a second time.
    // This holds up better than a fixed Wait when the duration is later changed.
    addEv3CommandHelp(
        table, "IsSoundPlaying", "Звук", "Звук играет?", "IsSoundPlaying()", "IsSoundPlaying()",
        "Сообщает, звучит ли сейчас тон или файл.", "Аргументов нет.", "bool — true, пока звук играет.",
        "int main()\n{\n    PlayTone(440, 800);\n    while (IsSoundPlaying())\n    {\n        Wait(10);\n    }\n}",
        "Используй, чтобы дождаться конца мелодии.");
    // The three tones last 300 ms each, 900 ms together, so a single Wait(1000) at the end covers
    // them all. With PlayTone each tone would need its own pause to avoid being cut off by the
    // next.
    addEv3CommandHelp(
        table, "QueueTone", "Звук", "Тон в очередь", "QueueTone(frequency, milliseconds, volume = -1)",
        "QueueTone(440, 300);", "Добавляет тон в очередь: тоны играют один за другим.",
        "frequency — частота в герцах.\nmilliseconds — время в миллисекундах.\nvolume — громкость 0–100 %.",
        "Ничего (void).",
        "int main()\n{\n    QueueTone(262, 300);\n    QueueTone(330, 300);\n    QueueTone(392, 300);\n    Wait(1000);\n}",
        "Так мелодия звучит без пауз и без Wait.");
    // The sample queues a tone of a full second and interrupts it immediately, which shows the
    // difference from QueueTone. The closing pause of 300 ms is longer than the 200 ms tone, so it
    // can finish.
    addEv3CommandHelp(
        table, "PlayImmediateTone", "Звук", "Тон немедленно", "PlayImmediateTone(frequency, milliseconds, volume = -1)",
        "PlayImmediateTone(880, 200);", "Играет тон сразу, прерывая очередь.",
        "frequency — частота в герцах.\nmilliseconds — время в миллисекундах.\nvolume — громкость 0–100 %.",
        "Ничего (void).",
        "int main()\n{\n    QueueTone(262, 1000);\n    PlayImmediateTone(880, 200);\n    Wait(300);\n}",
        "Подходит для сигнала тревоги.");
    // Two decimals are printed because the useful range is narrow: by the note it lies between
    // about 8 V and 6.5 V. A value shown without decimals would hide most of the change.
    addEv3CommandHelp(table, "GetBatteryVoltage", "Питание", "Напряжение батареи", "GetBatteryVoltage()",
                      "GetBatteryVoltage()", "Возвращает напряжение батареи блока.", "Аргументов нет.",
                      "double — вольты.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.2f\", GetBatteryVoltage());\n    Wait(2000);\n}",
                      "Полностью заряженный аккумулятор даёт около 8 В; ниже 6,5 В моторы слабеют.");
    // The number is a reading of the moment and rises with the load on the motors, so a sample
    // that starts none shows the block's own consumption.
    addEv3CommandHelp(table, "GetBatteryCurrent", "Питание", "Ток батареи", "GetBatteryCurrent()",
                      "GetBatteryCurrent()", "Возвращает ток, который потребляет блок.", "Аргументов нет.",
                      "double — амперы.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.2f\", GetBatteryCurrent());\n    Wait(2000);\n}",
                      "Ток растёт при работе моторов под нагрузкой.");
    // The unit is minutes, while most times in this table are milliseconds. The value 0 is not
    // "switch off now" but "never switch off by itself".
    addEv3CommandHelp(table, "GetPowerDownTimer", "Питание", "Таймер выключения", "GetPowerDownTimer()",
                      "GetPowerDownTimer()", "Возвращает время бездействия до автоматического выключения.",
                      "Аргументов нет.", "int — минуты.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetPowerDownTimer());\n    Wait(2000);\n}",
                      "0 означает, что блок не выключается сам.");
    // The argument is in minutes: the example's 30 is half an hour. The sample passes 0, which
    // turns the timer off so that a long experiment is not cut short.
    addEv3CommandHelp(table, "SetPowerDownTimer", "Питание", "Задать таймер выключения", "SetPowerDownTimer(minutes)",
                      "SetPowerDownTimer(30);", "Задаёт время бездействия до автоматического выключения блока.",
                      "minutes — минуты до выключения, 0 отключает таймер.", "Ничего (void).",
                      "int main()\n{\n    SetPowerDownTimer(0);\n}", "Для долгих опытов поставь 0.");
    // The result is a full path that goes straight into another command, as the sample does with
    // PlaySoundFile. The argument has to be relative to the resource folder, so it starts without
    // a slash.
    addEv3CommandHelp(table, "RuntimeResourcePath", "Файлы", "Путь к ресурсу", "RuntimeResourcePath(relativePath)",
                      "RuntimeResourcePath(\"sounds/beep.rsf\")",
                      "Строит полный путь к файлу из папки ресурсов программы.",
                      "relativePath — путь относительно папки ресурсов программы.", "string — полный путь.",
                      "int main()\n{\n    PlaySoundFile(RuntimeResourcePath(\"sounds/beep.rsf\"));\n    Wait(1000);\n}",
                      "Используй для звуков и картинок, загруженных вместе с программой.");
    // The doubled backslash is needed so that the reader sees \n inside the shown string; a single
    // one would break the sample's line in the middle of its quotes. This folder is for files that
    // a program writes itself, while RuntimeResourcePath is for files loaded with it.
    addEv3CommandHelp(table, "FileDataPath", "Файлы", "Путь к данным", "FileDataPath(name)",
                      "FileDataPath(\"log.txt\")", "Строит путь к файлу в папке данных программы.",
                      "name — имя файла данных.", "string — полный путь.",
                      "int main()\n{\n    WriteTextFile(FileDataPath(\"log.txt\"), \"старт\\n\");\n}",
                      "Папка данных сохраняется между запусками.");
    // The sample builds the path with FileDataPath, so it looks in the same place where the
    // WriteTextFile sample writes. The bool appears as 1 or 0.
    addEv3CommandHelp(
        table, "FileExists", "Файлы", "Файл существует?", "FileExists(path)", "FileExists(\"log.txt\")",
        "Проверяет, есть ли файл.", "path — путь к файлу на блоке.", "bool — true, если файл есть.",
        "int main()\n{\n    ScreenTextLine(0, \"%d\", FileExists(FileDataPath(\"log.txt\")));\n    Wait(2000);\n}",
        "Проверяй перед чтением.");
    // A missing file and an empty file give the same empty string. FileExists, called first, tells
    // the two apart. The sample needs c_str() because %s does not take a std::string.
    addEv3CommandHelp(
        table, "ReadTextFile", "Файлы", "Прочитать файл", "ReadTextFile(path)", "ReadTextFile(\"log.txt\")",
        "Читает весь текстовый файл.", "path — путь к файлу на блоке.",
        "string — содержимое файла; пустая строка, если файла нет.",
        "int main()\n{\n    std::string text = ReadTextFile(FileDataPath(\"log.txt\"));\n    ScreenTextLine(0, \"%s\", text.c_str());\n    Wait(2000);\n}",
        "Большие файлы читаются долго.");
    // The default replaces the old content, so a log written without the third argument would keep
    // only its last entry. The sample passes true and ends its text with a line break, doubled
    // here for the literal, so that each entry starts on a new line.
    addEv3CommandHelp(
        table, "WriteTextFile", "Файлы", "Записать файл", "WriteTextFile(path, text, append = false)",
        "WriteTextFile(\"log.txt\", \"данные\");", "Записывает текст в файл.",
        "path — путь к файлу на блоке.\ntext — строка или формат в стиле printf (%d, %f, %s).\nappend — true дописывает в конец, false заменяет содержимое.",
        "bool — true при успехе.",
        "int main()\n{\n    WriteTextFile(FileDataPath(\"log.txt\"), \"замер\\n\", true);\n}",
        "С append = true удобно вести журнал замеров.");
    // The sample shows 1.571, half of π to three places. The conversion is needed before std::sin
    // and its relatives, which work in radians.
    addEv3CommandHelp(table, "DegreesToRadians", "Математика", "Градусы в радианы", "DegreesToRadians(value)",
                      "DegreesToRadians(90)", "Переводит градусы в радианы.", "value — угол в градусах.",
                      "double — угол в радианах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.3f\", DegreesToRadians(90));\n    Wait(2000);\n}", "");
    // The sample shows 180.0, since 3.14159 is π to five places. It is the step to take after
    // std::asin, std::acos, std::atan and std::atan2 when degrees are wanted.
    addEv3CommandHelp(table, "RadiansToDegrees", "Математика", "Радианы в градусы", "RadiansToDegrees(value)",
                      "RadiansToDegrees(3.14159)", "Переводит радианы в градусы.", "value — угол в радианах.",
                      "double — угол в градусах.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.1f\", RadiansToDegrees(3.14159));\n    Wait(2000);\n}",
                      "");
    // The angle is in degrees: the sample gives 0.500 for 30. Passing the same 30 to std::sin
    // would treat it as radians and give about -0.988.
    addEv3CommandHelp(table, "SinDegrees", "Математика", "Синус в градусах", "SinDegrees(value)", "SinDegrees(30)",
                      "Синус угла, заданного в градусах.", "value — угол в градусах.", "double — от −1 до 1.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.3f\", SinDegrees(30));\n    Wait(2000);\n}", "");
    // The sample gives 0.500 for 60 degrees. It works in degrees like SinDegrees, so the two can
    // be fed the same angle to split a distance into its two directions.
    addEv3CommandHelp(table, "CosDegrees", "Математика", "Косинус в градусах", "CosDegrees(value)", "CosDegrees(60)",
                      "Косинус угла, заданного в градусах.", "value — угол в градусах.", "double — от −1 до 1.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.3f\", CosDegrees(60));\n    Wait(2000);\n}", "");
    // The sample shows -1. Prose in this table uses the typographic minus, while code uses the
    // ASCII hyphen, as in Sign(-5), because a copied example has to compile.
    addEv3CommandHelp(table, "Sign", "Математика", "Знак числа", "Sign(value)", "Sign(-5)", "Возвращает знак числа.",
                      "value — число.", "int — −1, 0 или 1.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", Sign(-5));\n    Wait(2000);\n}", "");
    // From here on, samples that call standard functions begin with their own #include line and a
    // blank line. The angle 1.57 is about π/2, so the sample shows 1.000.
    addEv3CommandHelp(
        table, "std::sin", "Математика", "Синус", "std::sin(value)", "std::sin(1.57)", "Синус угла в радианах.",
        "value — число.", "double — от −1 до 1.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::sin(1.57));\n    Wait(2000);\n}",
        "Угол в радианах! Для градусов используй SinDegrees.");
    // The sample shows 1.000, the cosine of zero. Zero is the one angle for which degrees and
    // radians agree, so any other number has to be converted first.
    addEv3CommandHelp(
        table, "std::cos", "Математика", "Косинус", "std::cos(value)", "std::cos(0)", "Косинус угла в радианах.",
        "value — число.", "double — от −1 до 1.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::cos(0));\n    Wait(2000);\n}",
        "Угол в радианах! Для градусов используй CosDegrees.");
    // The angle 0.785 is slightly less than π/4, so the sample shows 0.999 and not 1.000. Close to
    // π/2 a tiny change of the angle changes the result enormously.
    addEv3CommandHelp(
        table, "std::tan", "Математика", "Тангенс", "std::tan(value)", "std::tan(0.785)", "Тангенс угла в радианах.",
        "value — число.", "double — тангенс.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::tan(0.785));\n    Wait(2000);\n}",
        "Угол в радианах. Вблизи π/2 значение очень велико.");
    // The sample shows 0.524, which is 30 degrees. An argument outside −1 to 1 has no arcsine and
    // gives NaN, which can happen when a computed ratio is rounded to just above 1.
    addEv3CommandHelp(
        table, "std::asin", "Математика", "Арксинус", "std::asin(value)", "std::asin(0.5)", "Угол по его синусу.",
        "value — число.", "double — радианы от −π/2 до π/2.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::asin(0.5));\n    Wait(2000);\n}",
        "Аргумент должен лежать от −1 до 1; результат в радианах.");
    // The sample shows 1.047, which is 60 degrees. The results run from 0 to π, so the sign of an
    // angle cannot be recovered from its cosine.
    addEv3CommandHelp(
        table, "std::acos", "Математика", "Арккосинус", "std::acos(value)", "std::acos(0.5)", "Угол по его косинусу.",
        "value — число.", "double — радианы от 0 до π.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::acos(0.5));\n    Wait(2000);\n}",
        "Аргумент должен лежать от −1 до 1; результат в радианах.");
    // The sample shows 0.785, that is 45 degrees. A single ratio cannot tell opposite directions
    // apart, since 1/1 and -1/-1 are the same number, which is why the note points to std::atan2.
    addEv3CommandHelp(
        table, "std::atan", "Математика", "Арктангенс", "std::atan(value)", "std::atan(1)", "Угол по его тангенсу.",
        "value — число.", "double — радианы от −π/2 до π/2.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::atan(1));\n    Wait(2000);\n}",
        "Для направления на точку удобнее std::atan2.");
    // The vertical offset comes first, against the usual order of coordinates. The signs of both
    // numbers select the quarter: 1, 1 gives 0.785 or 45 degrees, while -1, -1 gives about -2.356
    // or -135 degrees.
    addEv3CommandHelp(
        table, "std::atan2", "Математика", "Угол на точку", "std::atan2(y, x)", "std::atan2(1.0, 1.0)",
        "Угол направления на точку (x, y) с учётом четверти.",
        "y — смещение по вертикали.\nx — смещение по горизонтали.", "double — радианы от −π до π.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::atan2(1.0, 1.0));\n    Wait(2000);\n}",
        "Сначала y, потом x. Результат в радианах: переведи через RadiansToDegrees.");
    // The sample shows 4.000. A negative argument has no real root and gives NaN, so a difference
    // that may drop below zero has to be checked first.
    addEv3CommandHelp(
        table, "std::sqrt", "Математика", "Квадратный корень", "std::sqrt(value)", "std::sqrt(16)",
        "Квадратный корень числа.", "value — число.", "double — корень.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::sqrt(16));\n    Wait(2000);\n}", "");
    // The base comes first: 2 to the power of 10 is the 1024 shown by the sample, while the
    // reverse order would give 100. The format has no decimals because this result is whole.
    addEv3CommandHelp(
        table, "std::pow", "Математика", "Степень", "std::pow(base, exponent)", "std::pow(2, 10)",
        "Возводит число в степень.", "base — основание.\nexponent — показатель степени.", "double — результат.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.0f\", std::pow(2, 10));\n    Wait(2000);\n}", "");
    // The sample shows 3.500. It is useful for comparing an error with a limit, where the side of
    // the deviation does not matter.
    addEv3CommandHelp(
        table, "std::fabs", "Математика", "Модуль числа", "std::fabs(value)", "std::fabs(-3.5)",
        "Абсолютное значение числа.", "value — число.", "double — модуль.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::fabs(-3.5));\n    Wait(2000);\n}", "");
    // The direction is towards minus infinity, not towards zero: 2.7 becomes 2, but -2.7 becomes
    // -3. The result is still a double, hence %.3f and the 2.000 in the sample.
    addEv3CommandHelp(
        table, "std::floor", "Математика", "Округление вниз", "std::floor(value)", "std::floor(2.7)",
        "Округляет вниз до целого.", "value — число.", "double — целое значение.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::floor(2.7));\n    Wait(2000);\n}", "");
    // The sample turns 2.1 into 3.000. For negative numbers upwards means towards zero, so -2.1
    // becomes -2.
    addEv3CommandHelp(
        table, "std::ceil", "Математика", "Округление вверх", "std::ceil(value)", "std::ceil(2.1)",
        "Округляет вверх до целого.", "value — число.", "double — целое значение.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::ceil(2.1));\n    Wait(2000);\n}", "");
    // The key is plain "round", while the signature, example and sample call it as ::round, the
    // name in the global namespace. Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    addEv3CommandHelp(
        table, "round", "Математика", "Округление", "::round(value)", "::round(2.5)",
        "Округляет до ближайшего целого, половины — от нуля.", "value — число.", "double — округлённое значение.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.0f\", ::round(2.5));\n    Wait(2000);\n}", "");
    // The sample shows 2.718, the number e itself. Growth is fast: an argument of 10 already gives
    // about 22026.
    addEv3CommandHelp(
        table, "std::exp", "Математика", "Экспонента", "std::exp(value)", "std::exp(1)", "Число e в степени value.",
        "value — число.", "double — результат.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::exp(1));\n    Wait(2000);\n}", "");
    // The sample shows 1.000, because 2.718 is e cut to three decimals and the small difference is
    // lost in rounding. The logarithm needs an argument above zero: 0 gives minus infinity and a
    // negative number NaN.
    addEv3CommandHelp(
        table, "std::log", "Математика", "Натуральный логарифм", "std::log(value)", "std::log(2.718)",
        "Натуральный логарифм числа.", "value — число.", "double — логарифм.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::log(2.718));\n    Wait(2000);\n}", "");
    // The sample shows 3.000, since 1000 is ten to the power of three. The base is the only
    // difference from std::log, which would give about 6.908 for the same number.
    addEv3CommandHelp(
        table, "std::log10", "Математика", "Десятичный логарифм", "std::log10(value)", "std::log10(1000)",
        "Логарифм по основанию 10.", "value — число.", "double — логарифм.",
        "#include <cmath>\n\nint main()\n{\n    ScreenTextLine(0, \"%.3f\", std::log10(1000));\n    Wait(2000);\n}",
        "");
    // The example is a declaration and not a call, because a generator has to be kept and used
    // again. The clock serves as the seed so that runs can differ; seeding again inside a loop
    // would restart the sequence. The distribution includes both ends, so dice(rng) gives 1 to 6.
    addEv3CommandHelp(
        table, "std::mt19937", "Математика", "Генератор случайных чисел", "std::mt19937(seed)",
        "std::mt19937 rng(Time());", "Создаёт генератор псевдослучайных чисел.",
        "seed — начальное число генератора; одинаковое число даёт одинаковую последовательность.",
        "std::mt19937 — генератор; вызов rng() даёт следующее число.",
        "#include <random>\n\nint main()\n{\n    std::mt19937 rng(Time());\n    std::uniform_int_distribution<int> dice(1, 6);\n    ScreenTextLine(0, \"%d\", dice(rng));\n    Wait(2000);\n}",
        "Для чисел в диапазоне используй std::uniform_int_distribution. Засевай генератор один раз в начале программы.");
    // How many values come back depends on the mode, so a program has to check the size before it
    // takes an element. The sample prints that size and converts it to int, because size() returns
    // an unsigned type that %d does not suit.
    addEv3CommandHelp(
        table, "GetSensorValues", "I2C и NXT", "Все значения датчика", "GetSensorValues(port)", "GetSensorValues(S1)",
        "Читает все значения датчика в текущем режиме.", "port — порт датчика S1, S2, S3 или S4.",
        "std::vector<double> — значения.",
        "int main()\n{\n    std::vector<double> v = GetSensorValues(S1);\n    ScreenTextLine(0, \"%d\", int(v.size()));\n    Wait(2000);\n}",
        "Подходит для датчиков NXT и сторонних датчиков.");
    // The index starts at 0 and defaults to it, so the short call returns the first of the values
    // that GetSensorValues would give. The valid upper limit is the number of values in the
    // current mode minus one.
    addEv3CommandHelp(table, "GetSensorValue", "I2C и NXT", "Значение датчика", "GetSensorValue(port, index = 0)",
                      "GetSensorValue(S1)", "Читает одно значение датчика в текущем режиме.",
                      "port — порт датчика S1, S2, S3 или S4.\nindex — номер значения в наборе, с 0.",
                      "double — значение.",
                      "int main()\n{\n    ScreenTextLine(0, \"%.1f\", GetSensorValue(S1));\n    Wait(2000);\n}",
                      "Номер значения зависит от режима.");
    // The mode is a bare number whose meaning depends on the sensor attached, unlike the named
    // modes of SetColorSensorMode. The sample waits 100 ms after the change so that the value read
    // belongs to the new mode.
    addEv3CommandHelp(
        table, "SetSensorMode", "I2C и NXT", "Режим датчика", "SetSensorMode(port, mode)", "SetSensorMode(S1, 0);",
        "Задаёт номер режима любого датчика.", "port — порт датчика S1, S2, S3 или S4.\nmode — номер режима, с 0.",
        "Ничего (void).",
        "int main()\n{\n    SetSensorMode(S1, 1);\n    Wait(100);\n    ScreenTextLine(0, \"%.1f\", GetSensorValue(S1));\n    Wait(2000);\n}",
        "Номера режимов описаны в документации датчика.");
    // The title is shared with SetSensorMode, and the key tells the two rows apart. The number
    // returned can be kept and passed back to that command to restore the mode.
    addEv3CommandHelp(table, "GetSensorMode", "I2C и NXT", "Режим датчика", "GetSensorMode(port)", "GetSensorMode(S1)",
                      "Возвращает номер текущего режима датчика.", "port — порт датчика S1, S2, S3 или S4.",
                      "int — номер режима.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetSensorMode(S1));\n    Wait(2000);\n}",
                      "Режим меняет SetSensorMode.");
    // A press counts when the button is let go, so one that is still held down is missing from the
    // total. GetTouch shows that state, and the two commands can be used together.
    addEv3CommandHelp(table, "GetTouchBumps", "Касание", "Число нажатий датчика", "GetTouchBumps(port)",
                      "GetTouchBumps(S1)", "Считает нажатия датчика касания с последнего сброса.",
                      "port — порт датчика S1, S2, S3 или S4.", "int — число нажатий.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetTouchBumps(S1));\n    Wait(2000);\n}",
                      "Нажатие засчитывается, когда кнопку отпускают.");
    // The sample counts the presses made within five seconds: the reset opens the interval and the
    // reading closes it. Without the reset the result would include earlier presses.
    addEv3CommandHelp(
        table, "ResetTouchBumps", "Касание", "Сбросить нажатия датчика", "ResetTouchBumps(port)",
        "ResetTouchBumps(S1);", "Обнуляет счётчик нажатий датчика касания.", "port — порт датчика S1, S2, S3 или S4.",
        "Ничего (void).",
        "int main()\n{\n    ResetTouchBumps(S1);\n    Wait(5000);\n    ScreenTextLine(0, \"%d\", GetTouchBumps(S1));\n    Wait(2000);\n}",
        "Сбрось счётчик перед подсчётом.");
    // The code returned describes the state of the buttons and is not the one returned by
    // GetIRRemote, so a program should not compare the two. The sample uses channel 1.
    addEv3CommandHelp(table, "GetIRRemoteAdvanced", "Инфракрасный датчик", "Пульт, расширенный режим",
                      "GetIRRemoteAdvanced(port, channel = 1)", "GetIRRemoteAdvanced(S4, 1)",
                      "Читает пульт в расширенном режиме, различая одновременные нажатия.",
                      "port — порт датчика S1, S2, S3 или S4.\nchannel — канал маяка или пульта, 1–4.",
                      "int — код состояния кнопок.",
                      "int main()\n{\n    ScreenTextLine(0, \"%d\", GetIRRemoteAdvanced(S4, 1));\n    Wait(2000);\n}",
                      "В расширенном режиме поддерживается только канал 1.");
    // The default captions contain quotes, which are escaped in the signature string. The
    // right-hand answer counts as yes, so other captions have to keep the agreeing one on the
    // right for the bool to make sense. The call waits for the answer, and in the sample the motor
    // starts only after it.
    addEv3CommandHelp(
        table, "ScreenQuestion", "Экран", "Вопрос на экране",
        "ScreenQuestion(question, left = \"Нет\", right = \"Да\")", "ScreenQuestion(\"Начать?\")",
        "Показывает вопрос с двумя ответами и ждёт выбора кнопкой.",
        "question — текст вопроса.\nleft — подпись левой кнопки.\nright — подпись правой кнопки.",
        "bool — true, если выбран правый ответ.",
        "int main()\n{\n    if (ScreenQuestion(\"Ехать?\"))\n    {\n        SetMotorSpeed(B, 30);\n        Wait(1000);\n    }\n}",
        "Левая и правая кнопки выбирают ответ, Enter подтверждает.");
    // The short example is a whole definition of several lines ending in a line break, since it
    // stands outside main, unlike the one-line calls of other rows. Its endless while (true) can
    // still be stopped, because the build adds stop checks to the loops of tasks; functions run
    // with StartTask test TaskShouldStop themselves. The name Monitor is shared with the next four
    // rows.
    addEv3CommandHelp(
        table, "task", "Параллельные задачи", "Объявить задачу", "task Monitor()",
        "task Monitor()\n{\n    while (true)\n    {\n        Wait(20);\n    }\n}\n",
        "Объявляет параллельную задачу с собственным именем. Объявление размещают вне main; сама задача начинает работу после startTask(Monitor).",
        "Monitor — имя задачи: латинские буквы, цифры и знак подчёркивания; имя не начинается с цифры. Задача не принимает аргументов и не возвращает значение.",
        "Ничего (void).",
        "task Monitor()\n{\n    while (true)\n    {\n        ScreenTextLine(0, \"%d\", GetTouch(S4));\n        Wait(20);\n    }\n}\n\nint main()\n{\n    startTask(Monitor);\n    Wait(1000);\n    stopTask(Monitor);\n}\n",
        "При сборке среда добавляет проверки остановки в обычные циклы задач и вызываемых функций. Для обмена значениями между задачами используй SharedValue; составные операции защищай мьютексом.");
    // The key differs from StartTask only in its first letter, so looking up a command has to
    // respect case. It takes the name of a task declared with the word task and returns nothing,
    // so there is no handle to keep, and the other lower-case commands take that same name.
    addEv3CommandHelp(
        table, "startTask", "Параллельные задачи", "Запустить задачу", "startTask(Monitor)", "startTask(Monitor);",
        "Запускает задачу, объявленную словом task.", "Monitor — имя задачи, объявленной словом task.",
        "Ничего (void).",
        "task Monitor()\n{\n    while (true)\n    {\n        Wait(20);\n    }\n}\n\nint main()\n{\n    startTask(Monitor);\n    Wait(1000);\n    stopTask(Monitor);\n}",
        "Задачу объявляют вне main.");
    // The sample's task has no check of its own and loops for ever, yet it can be stopped thanks
    // to the checks added at build time. StopTask, by contrast, takes the handle returned by
    // StartTask.
    addEv3CommandHelp(
        table, "stopTask", "Параллельные задачи", "Остановить задачу", "stopTask(Monitor)", "stopTask(Monitor);",
        "Останавливает задачу, объявленную словом task.", "Monitor — имя задачи, объявленной словом task.",
        "Ничего (void).",
        "task Monitor()\n{\n    while (true)\n    {\n        Wait(20);\n    }\n}\n\nint main()\n{\n    startTask(Monitor);\n    Wait(1000);\n    stopTask(Monitor);\n}",
        "Среда сама добавляет в циклы задачи проверки остановки.");
    // The task in the sample ends by itself: SetMotorDegrees waits for the end of its turn by
    // default, and then the function returns. With an endless loop in the task, main would never
    // get past this line.
    addEv3CommandHelp(
        table, "waitTask", "Параллельные задачи", "Дождаться задачи", "waitTask(Monitor)", "waitTask(Monitor);",
        "Ждёт завершения задачи, объявленной словом task.", "Monitor — имя задачи, объявленной словом task.",
        "Ничего (void).",
        "task Monitor()\n{\n    SetMotorDegrees(B, 40, 360);\n}\n\nint main()\n{\n    startTask(Monitor);\n    waitTask(Monitor);\n}",
        "Бесконечную задачу сначала останови.");
    // The sample's task lasts as long as one 360° turn, and main looks every 10 ms whether it is
    // over. The call itself does not wait, so the loop in main has room for other work, which
    // waitTask would not allow.
    addEv3CommandHelp(
        table, "taskRunning", "Параллельные задачи", "Задача работает?", "taskRunning(Monitor)", "taskRunning(Monitor)",
        "Сообщает, работает ли задача, объявленная словом task.", "Monitor — имя задачи, объявленной словом task.",
        "bool — true, пока задача работает.",
        "task Monitor()\n{\n    SetMotorDegrees(B, 40, 360);\n}\n\nint main()\n{\n    startTask(Monitor);\n    while (taskRunning(Monitor))\n    {\n        Wait(10);\n    }\n}",
        "Проверяй в цикле main.");
}

} // namespace studio
