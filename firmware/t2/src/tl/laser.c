/* VL53L0X time-of-flight sensor on the software I2C bus. */
uint8_t vl_initflag, mode_flag, MODE, stop_variable, did_timeout;
/* A limit of 0 turns the time check off, so the polling loops would then wait without end. Both
   values are 16-bit times. */
uint16_t io_timeout, timeout_start_ms;
/* Kept so that a change of pulse period can apply the same budget again. */
uint32_t measurement_timing_budget_us;
/* Holds the latest result block. The distance is in bytes 10 and 11. */
uint8_t gbuf[16];

/* The 7-bit address 0x29 with the write bit and the read bit. */
#define VL_W 0x52
#define VL_R 0x53
/* The register holds half the period less one, so 14 is stored as 6 and 6 reads back as 14.
   Periods must be even, as an odd one would lose its low bit. */
#define decodeVcselPeriod(r) ((uint8_t)(((r) + 1) << 1))
#define encodeVcselPeriod(p) ((uint8_t)(((p) >> 1) - 1))

void vl_write_byte_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint8_t data)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    Soft_I2C_Write(iic, data);
    Soft_I2C_Stop(iic);
}
void vl_write_2bytes_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint16_t value)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    /* The sensor keeps 16-bit values with the high byte at the lower register, so that byte goes
       first. */
    Soft_I2C_Write(iic, (uint8_t)(value >> 8));
    Soft_I2C_Write(iic, (uint8_t)value);
    Soft_I2C_Stop(iic);
}
void vl_writeMulti_at(Soft_I2C_Typedef *iic, uint8_t reg, const uint8_t *src, uint8_t count)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    /* The whole block is one transfer, in which the sensor steps its register index by itself. The
       count may be 0, which sends the register number alone. */
    while (count--)
        Soft_I2C_Write(iic, *src++);
    Soft_I2C_Stop(iic);
}
uint8_t vl_read_byte_data_at(Soft_I2C_Typedef *iic, uint8_t reg)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    Soft_I2C_Delay();
    /* The first transfer just sets the register index. The value comes in a second transfer opened
       with the read address. */
    Soft_I2C_Stop(iic);
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_R);
    Soft_I2C_Delay();
    uint8_t v = Soft_I2C_Read(iic, 1);
    Soft_I2C_Stop(iic);
    return v;
}
uint16_t vl_read_2bytes_data_at(Soft_I2C_Typedef *iic, uint8_t reg)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    Soft_I2C_Delay();
    Soft_I2C_Stop(iic);
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_R);
    Soft_I2C_Delay();
    /* The first byte read is the high one and is acknowledged. The second gets the closing 1. */
    uint8_t hi = Soft_I2C_Read(iic, 0), lo = Soft_I2C_Read(iic, 1);
    return (uint16_t)(hi << 8 | lo);
}
void vl_read_block_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint8_t len, uint8_t *vbuf)
{
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_W);
    Soft_I2C_Write(iic, reg);
    Soft_I2C_Stop(iic);
    Soft_I2C_Start(iic);
    Soft_I2C_Write(iic, VL_R);
    /* The last byte gets 1 to end the transfer: with len 12 that is i = 11. The buffer must hold
       len bytes. */
    for (uint8_t i = 0; i < len; ++i)
        vbuf[i] = Soft_I2C_Read(iic, (uint8_t)(i + 1 == len));
    Soft_I2C_Stop(iic);
}

void setTimeout(uint16_t timeout)
{
    io_timeout = timeout;
}
static void start_timeout(void)
{
    timeout_start_ms = (uint16_t)GetSystemTime();
}
static int timed_out(void)
{
    /* The 16-bit subtraction survives a wrap of the clock: a start at 65500 and a time of 100 give
       136. The limit itself is still in time, as the test is strictly greater. */
    return io_timeout > 0 && (uint16_t)((uint16_t)GetSystemTime() - timeout_start_ms) > io_timeout;
}

int setSignalRateLimit(Soft_I2C_Typedef *iic, float limit_Mcps)
{
    /* Above 511.99 the scaled value would no longer fit the 16-bit register. Refused limits return
       0 and send nothing. */
    if (limit_Mcps < 0 || limit_Mcps > 511.99f)
        return 0;
    /* The register is fixed point with 7 fraction bits: 0.25 becomes 32, and 0.1 becomes 12 after
       truncation. */
    vl_write_2bytes_data_at(iic, FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT, (uint16_t)(limit_Mcps * (1 << 7)));
    return 1;
}

int getSpadInfo(Soft_I2C_Typedef *iic, uint8_t *count, uint8_t *type_is_aperture)
{
    /* Register 0xFF selects a register page, so the same number can mean different registers on
       either side of such a write. The order of these writes must be kept. */
    vl_write_byte_data_at(iic, 0x80, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, 0x00, 0x00);
    vl_write_byte_data_at(iic, 0xFF, 0x06);
    vl_write_byte_data_at(iic, 0x83, (uint8_t)(vl_read_byte_data_at(iic, 0x83) | 0x04));
    vl_write_byte_data_at(iic, 0xFF, 0x07);
    vl_write_byte_data_at(iic, 0x81, 0x01);
    vl_write_byte_data_at(iic, 0x80, 0x01);
    vl_write_byte_data_at(iic, 0x94, 0x6B);
    vl_write_byte_data_at(iic, 0x83, 0x00);
    start_timeout();
    /* The sensor signals that the data is ready with a nonzero value. On a time-out the outputs
       stay unwritten, so the caller must check the result before using them. */
    while (vl_read_byte_data_at(iic, 0x83) == 0x00) {
        if (timed_out())
            return 0;
        T2_IDLE();
    }
    vl_write_byte_data_at(iic, 0x83, 0x01);
    /* Bit 7 is the type and bits 0 to 6 the count: 0x85 means five of the aperture type. */
    uint8_t tmp = vl_read_byte_data_at(iic, 0x92);
    *count = tmp & 0x7F;
    *type_is_aperture = (tmp >> 7) & 0x01;
    /* These writes take back the access settings made above and return to page 0, where the other
       methods expect to be. */
    vl_write_byte_data_at(iic, 0x81, 0x00);
    vl_write_byte_data_at(iic, 0xFF, 0x06);
    vl_write_byte_data_at(iic, 0x83, (uint8_t)(vl_read_byte_data_at(iic, 0x83) & ~0x04));
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, 0x00, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x00);
    vl_write_byte_data_at(iic, 0x80, 0x00);
    return 1;
}

void getSequenceStepEnables(Soft_I2C_Typedef *iic, SequenceStepEnables *en)
{
    /* One read serves all five flags. A value of 0xE8 turns on final_range, pre_range and dss and
       leaves tcc and msrc off. */
    uint8_t c = vl_read_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG);
    en->tcc = (c >> 4) & 1;
    en->dss = (c >> 3) & 1;
    en->msrc = (c >> 2) & 1;
    en->pre_range = (c >> 6) & 1;
    en->final_range = (c >> 7) & 1;
}

uint8_t getVcselPulsePeriod(Soft_I2C_Typedef *iic, vcselPeriodType type)
{
    if (type == VcselPeriodPreRange)
        return decodeVcselPeriod(vl_read_byte_data_at(iic, PRE_RANGE_CONFIG_VCSEL_PERIOD));
    if (type == VcselPeriodFinalRange)
        return decodeVcselPeriod(vl_read_byte_data_at(iic, FINAL_RANGE_CONFIG_VCSEL_PERIOD));
    /* An unknown type reads nothing from the sensor and yields 255. */
    return 255;
}

/* A shift of 16 or more leaves no bit of the 16-bit result; bounding it keeps
 * the value and avoids shifting a 32-bit word by 32 or more. */
uint16_t decodeTimeout(uint16_t v)
{
    uint32_t shift = (uint32_t)(v >> 8);
    if (shift > 16)
        shift = 16;
    /* The high byte is a shift and the low byte a value, with one added: 0x0203 gives 3 * 4 + 1 =
       13. */
    return (uint16_t)(((uint32_t)(v & 0xFF) << shift) + 1);
}

uint16_t encodeTimeout(uint32_t m)
{
    if (m == 0)
        return 0;
    /* The inverse of decodeTimeout, hence the one taken off. Zero is handled before this because
       it would wrap. */
    uint32_t ls = m - 1;
    uint16_t ms = 0;
    /* Halving until the value fits one byte loses low bits, so large counts round down: 1000
       becomes 0x02F9, which decodes to 997. */
    while (ls & 0xFFFFFF00u) {
        ls >>= 1;
        ++ms;
    }
    return (uint16_t)(ms << 8 | (ls & 0xFF));
}

static uint32_t macro_period_ns(uint8_t p)
{
    /* Gives the length of a macro period in nanoseconds, rounded to the nearest: p = 14 gives
       53384. The product fits 32 bits for any 8-bit p. */
    return ((uint32_t)p * 3813120u + 500) / 1000;
}
uint32_t timeoutMclksToMicroseconds(uint16_t m, uint8_t p)
{
    uint32_t ns = macro_period_ns(p);
    /* Half a period is added before the division: 100 counts at p = 14 give 5365 microseconds. */
    return ((uint32_t)m * ns + ns / 2) / 1000;
}
uint32_t timeoutMicrosecondsToMclks(uint32_t us, uint8_t p)
{
    uint32_t ns = macro_period_ns(p);
    /* Rounds to the nearest count, so 5365 microseconds at p = 14 gives 100 again. The period must
       not be 0, as it is the divisor, and us must stay below about 4.29 million or the product
       wraps. */
    return (us * 1000 + ns / 2) / ns;
}

void getSequenceStepTimeouts(Soft_I2C_Typedef *iic, const SequenceStepEnables *en, SequenceStepTimeouts *t)
{
    /* Read first, because the two conversions that follow both depend on the pre-range period. */
    t->pre_range_vcsel_period_pclks = getVcselPulsePeriod(iic, VcselPeriodPreRange);
    /* The register stores the count less one. */
    t->msrc_dss_tcc_mclks = (uint16_t)(vl_read_byte_data_at(iic, MSRC_CONFIG_TIMEOUT_MACROP) + 1);
    t->msrc_dss_tcc_us = timeoutMclksToMicroseconds(t->msrc_dss_tcc_mclks, (uint8_t)t->pre_range_vcsel_period_pclks);
    t->pre_range_mclks = decodeTimeout(vl_read_2bytes_data_at(iic, PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI));
    t->pre_range_us = timeoutMclksToMicroseconds(t->pre_range_mclks, (uint8_t)t->pre_range_vcsel_period_pclks);
    t->final_range_vcsel_period_pclks = getVcselPulsePeriod(iic, VcselPeriodFinalRange);
    t->final_range_mclks = decodeTimeout(vl_read_2bytes_data_at(iic, FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI));
    /* With pre-range on, the final-range register holds the sum of both counts, so 300 with a
       pre-range of 100 leaves 200. The methods that write this register add the pre-range part
       back. */
    if (en->pre_range)
        t->final_range_mclks = (uint16_t)(t->final_range_mclks - t->pre_range_mclks);
    t->final_range_us = timeoutMclksToMicroseconds(t->final_range_mclks, (uint8_t)t->final_range_vcsel_period_pclks);
}

uint32_t getMeasurementTimingBudget(Soft_I2C_Typedef *iic)
{
    SequenceStepEnables en;
    SequenceStepTimeouts t;
    /* Fixed overheads in microseconds. Each enabled step below adds its own timeout and overhead. */
    uint32_t b = 1910 + 960;
    getSequenceStepEnables(iic, &en);
    getSequenceStepTimeouts(iic, &en, &t);
    if (en.tcc)
        b += t.msrc_dss_tcc_us + 590;
    /* The dss step counts its timeout twice and takes the place of msrc, so with both on msrc adds
       nothing. setMeasurementTimingBudget must follow the same rule. */
    if (en.dss)
        b += 2 * (t.msrc_dss_tcc_us + 690);
    else if (en.msrc)
        b += t.msrc_dss_tcc_us + 660;
    if (en.pre_range)
        b += t.pre_range_us + 660;
    if (en.final_range)
        b += t.final_range_us + 550;
    measurement_timing_budget_us = b;
    return b;
}

int setMeasurementTimingBudget(Soft_I2C_Typedef *iic, uint32_t budget_us)
{
    SequenceStepEnables en;
    SequenceStepTimeouts t;
    /* The base is 1320 here against 1910 in getMeasurementTimingBudget. A budget read there and
       set here with the same steps therefore gives the final range about 590 microseconds more. */
    uint32_t used = 1320 + 960;
    /* Budgets under 20 ms are refused before the bus is used. */
    if (budget_us < 20000)
        return 0;
    getSequenceStepEnables(iic, &en);
    getSequenceStepTimeouts(iic, &en, &t);
    if (en.tcc)
        used += t.msrc_dss_tcc_us + 590;
    if (en.dss)
        used += 2 * (t.msrc_dss_tcc_us + 690);
    else if (en.msrc)
        used += t.msrc_dss_tcc_us + 660;
    if (en.pre_range)
        used += t.pre_range_us + 660;
    /* The final range receives whatever time the other steps leave. If it is off, nothing is
       written and the stored budget stays as it was, though the result is 1. */
    if (en.final_range) {
        used += 550;
        /* Without this test the unsigned subtraction below would wrap to a huge timeout. A budget
           of 33000 with 13000 used leaves 20000. */
        if (used > budget_us)
            return 0;
        uint32_t fin = timeoutMicrosecondsToMclks(budget_us - used, (uint8_t)t.final_range_vcsel_period_pclks);
        /* The register wants the combined count, so the pre-range part is added before encoding. */
        if (en.pre_range)
            fin += t.pre_range_mclks;
        vl_write_2bytes_data_at(iic, FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(fin));
        measurement_timing_budget_us = budget_us;
    }
    return 1;
}

int performSingleRefCalibration(Soft_I2C_Typedef *iic, uint8_t vhv_init_byte)
{
    /* Bit 0 starts the run, and the argument adds the kind of calibration: 0x40 sends 0x41. */
    vl_write_byte_data_at(iic, SYSRANGE_START, (uint8_t)(0x01 | vhv_init_byte));
    start_timeout();
    /* Any of the low three status bits means the run has finished. */
    while ((vl_read_byte_data_at(iic, RESULT_INTERRUPT_STATUS) & 0x07) == 0) {
        if (timed_out())
            return 0;
        T2_IDLE();
    }
    /* The finished status is cleared so that the next wait does not end on it at once. The start
       register then goes back to 0. */
    vl_write_byte_data_at(iic, SYSTEM_INTERRUPT_CLEAR, 0x01);
    vl_write_byte_data_at(iic, SYSRANGE_START, 0x00);
    return 1;
}

/* The pre-range period's phase limits, period and the timeouts kept in
 * microseconds; 0 for a period the sensor has no setting for. */
static int vcsel_set_pre_range(Soft_I2C_Typedef *iic, const SequenceStepTimeouts *t, uint8_t period, uint8_t reg)
{
    uint8_t hi;
    switch (period) {
    case 12: hi = 0x18; break;
    case 14: hi = 0x30; break;
    case 16: hi = 0x40; break;
    case 18: hi = 0x50; break;
    default: return 0;
    }
    vl_write_byte_data_at(iic, PRE_RANGE_CONFIG_VALID_PHASE_HIGH, hi);
    vl_write_byte_data_at(iic, PRE_RANGE_CONFIG_VALID_PHASE_LOW, 0x08);
    vl_write_byte_data_at(iic, PRE_RANGE_CONFIG_VCSEL_PERIOD, reg);
    /* Timeout registers count in periods, so a new period needs new counts to keep the same time.
       A timeout of 5365 microseconds is 100 counts at period 14 but 78 at 18. */
    uint32_t pre = timeoutMicrosecondsToMclks(t->pre_range_us, period);
    vl_write_2bytes_data_at(iic, PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(pre));
    uint32_t msrc = timeoutMicrosecondsToMclks(t->msrc_dss_tcc_us, period);
    /* The register is 8 bits wide and holds the count less one, so 256 gives 255 and larger counts
       are held at 255. */
    vl_write_byte_data_at(iic, MSRC_CONFIG_TIMEOUT_MACROP, (uint8_t)(msrc > 256 ? 255 : msrc - 1));
    return 1;
}

/* The final-range period's phase limits, VCSEL width, phase calibration
 * limit, period and timeout; 0 for a period the sensor has no setting for. */
static int vcsel_set_final_range(Soft_I2C_Typedef *iic, const SequenceStepEnables *en, const SequenceStepTimeouts *t,
                                 uint8_t period, uint8_t reg)
{
    uint8_t hi, w, lim;
    switch (period) {
    case 8:
        hi = 0x10;
        w = 0x02;
        lim = 0x0C;
        break;
    case 10:
        hi = 0x28;
        w = 0x03;
        lim = 0x09;
        break;
    case 12:
        hi = 0x38;
        w = 0x03;
        lim = 0x08;
        break;
    case 14:
        hi = 0x48;
        w = 0x03;
        lim = 0x07;
        break;
    default: return 0;
    }
    vl_write_byte_data_at(iic, FINAL_RANGE_CONFIG_VALID_PHASE_HIGH, hi);
    vl_write_byte_data_at(iic, FINAL_RANGE_CONFIG_VALID_PHASE_LOW, 0x08);
    vl_write_byte_data_at(iic, GLOBAL_CONFIG_VCSEL_WIDTH, w);
    vl_write_byte_data_at(iic, ALGO_PHASECAL_LIM, lim);
    /* On page 1 the same register number reaches a different setting. Page 0 must be restored
       before the period is written. */
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, ALGO_PHASECAL_LIM, period == 8 ? 0x30 : 0x20);
    vl_write_byte_data_at(iic, 0xFF, 0x00);
    vl_write_byte_data_at(iic, FINAL_RANGE_CONFIG_VCSEL_PERIOD, reg);
    uint32_t fin = timeoutMicrosecondsToMclks(t->final_range_us, period);
    /* The pre-range count is added unchanged, because its own period has not been altered here. */
    if (en->pre_range)
        fin += t->pre_range_mclks;
    vl_write_2bytes_data_at(iic, FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(fin));
    return 1;
}

/* After a period change: the timing budget again, and a phase calibration
 * with the sequence set for it. */
static void vcsel_recalibrate(Soft_I2C_Typedef *iic)
{
    /* The period change has altered the step timings, so the stored budget is applied again before
       calibrating. */
    setMeasurementTimingBudget(iic, measurement_timing_budget_us);
    /* The step selection is saved and put back after the calibration, even if that times out.
       Otherwise later measurements would run with the calibration's 0x02. */
    uint8_t seq = vl_read_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG);
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0x02);
    performSingleRefCalibration(iic, 0x00);
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, seq);
}

int setVcselPulsePeriod(Soft_I2C_Typedef *iic, vcselPeriodType type, uint8_t period)
{
    SequenceStepEnables en;
    SequenceStepTimeouts t;
    /* Computed before the period is checked, but the helpers write it after accepting the period.
       Period 10 gives 4. */
    uint8_t reg = encodeVcselPeriod(period);
    getSequenceStepEnables(iic, &en);
    /* The timeouts must be read before the period changes, since their microsecond values are
       worked out from the old one. */
    getSequenceStepTimeouts(iic, &en, &t);
    int ok = 0;
    if (type == VcselPeriodPreRange)
        ok = vcsel_set_pre_range(iic, &t, period, reg);
    else if (type == VcselPeriodFinalRange)
        ok = vcsel_set_final_range(iic, &en, &t, period, reg);
    if (!ok)
        return 0;
    vcsel_recalibrate(iic);
    return 1;
}

void mm_to_bytes(uint8_t *bytes, uint16_t mm)
{
    /* Stores the distance high byte first at the place where vl_result finds it in gbuf, so the
       buffer needs at least 12 bytes. */
    bytes[10] = (uint8_t)(mm >> 8);
    bytes[11] = (uint8_t)mm;
}
uint16_t makeuint16(uint8_t lsb, uint8_t msb)
{
    /* The low byte comes first in the arguments: 0x2C and 0x01 give 300. */
    return (uint16_t)(msb << 8 | lsb);
}

/* Register and value pairs, sent by vl_init from first to last. Register numbers recur and page
   changes are mixed in, so the rows must not be sorted or merged. */
static const uint8_t vl_tuning[][2] = {
    {0xFF, 0x01}, {0x00, 0x00}, {0xFF, 0x00}, {0x09, 0x00}, {0x10, 0x00}, {0x11, 0x00}, {0x24, 0x01}, {0x25, 0xFF},
    {0x75, 0x00}, {0xFF, 0x01}, {0x4E, 0x2C}, {0x48, 0x00}, {0x30, 0x20}, {0xFF, 0x00}, {0x30, 0x09}, {0x54, 0x00},
    {0x31, 0x04}, {0x32, 0x03}, {0x40, 0x83}, {0x46, 0x25}, {0x60, 0x00}, {0x27, 0x00}, {0x50, 0x06}, {0x51, 0x00},
    {0x52, 0x96}, {0x56, 0x08}, {0x57, 0x30}, {0x61, 0x00}, {0x62, 0x00}, {0x64, 0x00}, {0x65, 0x00}, {0x66, 0xA0},
    {0xFF, 0x01}, {0x22, 0x32}, {0x47, 0x14}, {0x49, 0xFF}, {0x4A, 0x00}, {0xFF, 0x00}, {0x7A, 0x0A}, {0x7B, 0x00},
    {0x78, 0x21}, {0xFF, 0x01}, {0x23, 0x34}, {0x42, 0x00}, {0x44, 0xFF}, {0x45, 0x26}, {0x46, 0x05}, {0x40, 0x40},
    {0x0E, 0x06}, {0x20, 0x1A}, {0x43, 0x40}, {0xFF, 0x00}, {0x34, 0x03}, {0x35, 0x44}, {0xFF, 0x01}, {0x31, 0x04},
    {0x4B, 0x09}, {0x4C, 0x05}, {0x4D, 0x04}, {0xFF, 0x00}, {0x44, 0x00}, {0x45, 0x20}, {0x47, 0x08}, {0x48, 0x28},
    {0x67, 0x00}, {0x70, 0x04}, {0x71, 0x01}, {0x72, 0xFE}, {0x76, 0x00}, {0x77, 0x00}, {0xFF, 0x01}, {0x0D, 0x01},
    {0xFF, 0x00}, {0x80, 0x01}, {0x01, 0xF8}, {0xFF, 0x01}, {0x8E, 0x01}, {0x00, 0x01}, {0xFF, 0x00}, {0x80, 0x00}};

void vl_init(Soft_I2C_Typedef *iic)
{
    uint8_t count, aperture, map[6];
    /* GetLaserDist calls this for each measurement, and the flag keeps the long bring-up from
       being repeated. */
    if (vl_initflag)
        return;
    vl_initflag = 1;
    vl_write_byte_data_at(iic, 0x88, 0x00);
    vl_write_byte_data_at(iic, 0x80, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, 0x00, 0x00);
    /* This value is read once here and written back by vl_result before each measurement, inside
       the same sequence of access writes. */
    stop_variable = vl_read_byte_data_at(iic, 0x91);
    vl_write_byte_data_at(iic, 0x00, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x00);
    vl_write_byte_data_at(iic, 0x80, 0x00);
    /* Sets bits 1 and 4 and keeps the others, hence the read first. */
    vl_write_byte_data_at(iic, MSRC_CONFIG_CONTROL, (uint8_t)(vl_read_byte_data_at(iic, MSRC_CONFIG_CONTROL) | 0x12));
    setSignalRateLimit(iic, 0.25f);
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0xFF);
    if (!getSpadInfo(iic, &count, &aperture))
        return;
    /* The six bytes are a map of 48 detector elements, one bit each, lowest bit first. */
    vl_read_block_data_at(iic, GLOBAL_CONFIG_SPAD_ENABLES_REF_0, 6, map);
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, DYNAMIC_SPAD_REF_EN_START_OFFSET, 0x00);
    vl_write_byte_data_at(iic, DYNAMIC_SPAD_NUM_REQUESTED_REF_SPAD, 0x2C);
    vl_write_byte_data_at(iic, 0xFF, 0x00);
    vl_write_byte_data_at(iic, GLOBAL_CONFIG_REF_EN_START_SELECT, 0xB4);
    /* Aperture elements start at bit 12, so lower bits are cleared for that type. */
    uint8_t first = aperture ? 12 : 0, enabled = 0;
    /* Keeps the first count usable elements from the start position and clears the rest. With
       count 5 and the aperture type, bits 0 to 11 go, the next five set bits stay and later ones
       go. Element 20 is bit 4 of map[2]. */
    for (uint8_t i = 0; i < 48; ++i) {
        if (i < first || enabled == count)
            map[i / 8] &= (uint8_t) ~(1u << (i % 8));
        else if ((map[i / 8] >> (i % 8)) & 1)
            ++enabled;
    }
    vl_writeMulti_at(iic, GLOBAL_CONFIG_SPAD_ENABLES_REF_0, map, 6);
    for (size_t i = 0; i < sizeof vl_tuning / sizeof vl_tuning[0]; ++i)
        vl_write_byte_data_at(iic, vl_tuning[i][0], vl_tuning[i][1]);
    vl_write_byte_data_at(iic, SYSTEM_INTERRUPT_CONFIG_GPIO, 0x04);
    /* Clears bit 4 and leaves the rest of the register as read. */
    vl_write_byte_data_at(iic, GPIO_HV_MUX_ACTIVE_HIGH,
                          (uint8_t)(vl_read_byte_data_at(iic, GPIO_HV_MUX_ACTIVE_HIGH) & ~0x10));
    vl_write_byte_data_at(iic, SYSTEM_INTERRUPT_CLEAR, 0x01);
    /* The budget is taken while the steps are still set to 0xFF. With 0xE8 tcc is off, and setting
       the same budget again hands its time to the final range. */
    measurement_timing_budget_us = getMeasurementTimingBudget(iic);
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0xE8);
    setMeasurementTimingBudget(iic, measurement_timing_budget_us);
    /* The two calibrations each need their own step selection, 0x01 with 0x40 and then 0x02 with
       0x00. Afterwards 0xE8 brings back the steps used for measuring. */
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0x01);
    if (!performSingleRefCalibration(iic, 0x40))
        return;
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0x02);
    if (!performSingleRefCalibration(iic, 0x00))
        return;
    vl_write_byte_data_at(iic, SYSTEM_SEQUENCE_CONFIG, 0xE8);
}

uint16_t vl_result(Soft_I2C_Typedef *iic)
{
    vl_write_byte_data_at(iic, 0x80, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x01);
    vl_write_byte_data_at(iic, 0x00, 0x00);
    /* Needs the value saved by vl_init, so that must have run before the first measurement. */
    vl_write_byte_data_at(iic, 0x91, stop_variable);
    vl_write_byte_data_at(iic, 0x00, 0x01);
    vl_write_byte_data_at(iic, 0xFF, 0x00);
    vl_write_byte_data_at(iic, 0x80, 0x00);
    vl_write_byte_data_at(iic, SYSRANGE_START, 0x01);
    start_timeout();
    /* The sensor clears the start bit once the measurement has begun. The second wait, with a
       fresh time limit, is for the result. */
    while (vl_read_byte_data_at(iic, SYSRANGE_START) & 0x01) {
        if (timed_out()) {
            did_timeout = 1;
            return 0xFFFF;
        }
        T2_IDLE();
    }
    start_timeout();
    while ((vl_read_byte_data_at(iic, RESULT_INTERRUPT_STATUS) & 0x07) == 0) {
        if (timed_out()) {
            did_timeout = 1;
            return 0xFFFF;
        }
        T2_IDLE();
    }
    /* Reads status and distance in one block. Bytes 10 and 11 hold the distance, high byte first:
       0x01, 0x2C is 300 mm. */
    vl_read_block_data_at(iic, RESULT_RANGE_STATUS, 12, gbuf);
    /* Cleared after the read, so that the wait in the next call ends on a new result. */
    vl_write_byte_data_at(iic, SYSTEM_INTERRUPT_CLEAR, 0x01);
    return (uint16_t)(gbuf[10] << 8 | gbuf[11]);
}

void vl_default_mode(Soft_I2C_Typedef *iic)
{
    /* Restores the same rate limit as vl_init, which matters after long mode has lowered it. Each
       period change then recalibrates. */
    setSignalRateLimit(iic, 0.25f);
    setVcselPulsePeriod(iic, VcselPeriodPreRange, 14);
    setVcselPulsePeriod(iic, VcselPeriodFinalRange, 10);
}

void vl_long_mode(Soft_I2C_Typedef *iic)
{
    /* A lower rate limit accepts weaker echoes, and the longer pulse periods extend the range, at
       the cost of accuracy. */
    setSignalRateLimit(iic, 0.1f);
    setVcselPulsePeriod(iic, VcselPeriodPreRange, 18);
    setVcselPulsePeriod(iic, VcselPeriodFinalRange, 14);
}

uint16_t GetLaserDist(uint8_t which, uint8_t vl_mode)
{
    Soft_I2C_Typedef iic;
    if (!port_ok(which))
        return 8888;
    port_bus(which, &iic);
    /* Before the bring-up, so that its waits end on a port without a sensor. */
    setTimeout(500);
    vl_init(&iic);
    /* The mode is sent on first use or when it changes, because each switch costs two
       recalibrations. Values other than 0 and 1 leave the current settings in place. */
    if (!mode_flag || vl_mode != MODE) {
        if (vl_mode == 0) {
            vl_default_mode(&iic);
            mode_flag = 1;
            MODE = 0;
        } else if (vl_mode == 1) {
            vl_long_mode(&iic);
            mode_flag = 1;
            MODE = 1;
        }
    }
    uint16_t d = vl_result(&iic);
    /* Distances above 8000 become 8888, which also covers the 0xFFFF of a time-out. Exactly 8000
       is still returned as measured. */
    return d > 8000 ? 8888 : d;
}
