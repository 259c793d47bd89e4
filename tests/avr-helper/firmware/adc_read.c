// analogRead-style conversions: AVCC reference, prescaler 128, channels 0..5,
// each reported as a 16-bit value; then the 1.1 V bandgap channel.
#include "report.h"

static unsigned int readChannel(unsigned char mux)
{
    ADMUX = (1 << REFS0) | mux;
    ADCSRA |= 1 << ADSC;
    while (ADCSRA & (1 << ADSC))
        ;
    unsigned char low = ADCL;
    unsigned char high = ADCH;
    return (unsigned int)(high << 8) | low;
}

int main(void)
{
    ADCSRA = (1 << ADEN) | 7;
    for (unsigned char ch = 0; ch < 6; ++ch)
        report_u16(readChannel(ch));
#ifdef __AVR_ATmega2560__
    report_u16(readChannel(30));
#else
    report_u16(readChannel(14));
#endif
    report_done();
    for (;;)
        ;
}
