// Value-change-dump trace of signal endpoints (IEEE 1364 VCD): recording to a
// file and playing a file back onto endpoints.
#pragma once

#include "sim/avr_core.h"

#include <cstdio>

namespace studio::arduino {

struct avr_vcd_signal_t
{
    avr_irq_t irq;
    char alias = 0;
    int size = 0;
    char name[32] = {};
};

struct avr_vcd_log_t
{
    uint64_t when = 0;
    uint64_t sigindex : 8, floating : 1, value : 32;
};

struct argv_p
{
    int size = 0;
    int argc = 0;
    char **argv = nullptr;
};

struct avr_vcd_t
{
    avr_t *avr = nullptr;
    char *filename = nullptr;
    char *output_temp = nullptr; // the file being written, renamed onto filename by avr_vcd_stop
    FILE *output = nullptr;
    int output_fd = -1;
    FILE *input = nullptr;
    argv_p *input_line = nullptr;
    int signal_count = 0;
    avr_vcd_signal_t signal[64];
    uint64_t start = 0;
    uint64_t period = 0;
    uint64_t vcd_to_us = 1;
    uint64_t last_written = 0;
    bool any_written = false;
    uint64_t written_mask = 0; // signals written at last_written
    avr_vcd_log_t log[256];
    uint16_t log_r = 0, log_w = 0;
};

int avr_vcd_init(avr_t *avr, const char *filename, avr_vcd_t *vcd, uint32_t flushPeriodUs);
int avr_vcd_add_signal(avr_vcd_t *vcd, avr_irq_t *signal, int width, const char *name);
// Recording writes a temporary file beside the trace; stopping flushes, syncs
// and renames it onto the trace, and answers -1 (the trace left as it was)
// when a step fails.
int avr_vcd_start(avr_vcd_t *vcd);
int avr_vcd_stop(avr_vcd_t *vcd);
void avr_vcd_close(avr_vcd_t *vcd);
int avr_vcd_init_input(avr_t *avr, const char *filename, avr_vcd_t *vcd);
void avr_vcd_flush_log(avr_vcd_t *vcd);

argv_p *argv_parse(argv_p *list, char *line);

} // namespace studio::arduino
