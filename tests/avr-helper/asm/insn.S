; One small program per case: c_<name> sets registers and flags up, t_<name>
; is the instruction under test, e_<name> follows it and j_<name> is the jump
; target where the instruction jumps or skips. The test runs from c_ to t_,
; executes one instruction and compares registers, flags, memory and cycles.
#include <avr/io.h>

.macro FLAGS v
    ldi r20, \v
    out _SFR_IO_ADDR(SREG), r20
.endm

.macro CASE name
.global c_\name
c_\name:
.endm

.macro TEST name
.global t_\name
t_\name:
.endm

.macro END name
.global e_\name
e_\name:
    rjmp .
.endm

.macro TARGET name
.global j_\name
j_\name:
    rjmp .
.endm

.section .text
.global main
main:
    rjmp main

CASE add
    ldi r16, 0x0F
    ldi r17, 0x01
    FLAGS 0
TEST add
    add r16, r17
END add

CASE add_carry
    ldi r16, 0x80
    ldi r17, 0x80
    FLAGS 0
TEST add_carry
    add r16, r17
END add_carry

CASE adc
    ldi r16, 0xFF
    ldi r17, 0x00
    FLAGS 0x01
TEST adc
    adc r16, r17
END adc

CASE sub
    ldi r16, 0x10
    ldi r17, 0x01
    FLAGS 0
TEST sub
    sub r16, r17
END sub

CASE sub_neg
    ldi r16, 0x00
    ldi r17, 0x01
    FLAGS 0
TEST sub_neg
    sub r16, r17
END sub_neg

CASE sbc_keepz
    ldi r16, 0x05
    ldi r17, 0x05
    FLAGS 0x02
TEST sbc_keepz
    sbc r16, r17
END sbc_keepz

CASE sbc_clearz
    ldi r16, 0x05
    ldi r17, 0x03
    FLAGS 0x03
TEST sbc_clearz
    sbc r16, r17
END sbc_clearz

CASE subi
    ldi r16, 0x80
    FLAGS 0
TEST subi
    subi r16, 1
END subi

CASE sbci
    ldi r16, 0x00
    FLAGS 0x01
TEST sbci
    sbci r16, 0
END sbci

CASE cp
    ldi r16, 3
    ldi r17, 5
    FLAGS 0
TEST cp
    cp r16, r17
END cp

CASE cpc
    ldi r16, 0
    ldi r17, 0
    FLAGS 0x02
TEST cpc
    cpc r16, r17
END cpc

CASE cpi
    ldi r16, 0x40
    FLAGS 0
TEST cpi
    cpi r16, 0x40
END cpi

CASE and
    ldi r16, 0xF0
    ldi r17, 0x3C
    FLAGS 0x08
TEST and
    and r16, r17
END and

CASE andi
    ldi r16, 0x80
    FLAGS 0
TEST andi
    andi r16, 0x80
END andi

CASE or
    ldi r16, 0
    ldi r17, 0
    FLAGS 0
TEST or
    or r16, r17
END or

CASE ori
    ldi r16, 0x01
    FLAGS 0
TEST ori
    ori r16, 0x80
END ori

CASE eor
    ldi r16, 0x55
    ldi r17, 0x55
    FLAGS 0
TEST eor
    eor r16, r17
END eor

CASE com
    ldi r16, 0x0F
    FLAGS 0
TEST com
    com r16
END com

CASE neg
    ldi r16, 0x01
    FLAGS 0
TEST neg
    neg r16
END neg

CASE neg_80
    ldi r16, 0x80
    FLAGS 0
TEST neg_80
    neg r16
END neg_80

CASE inc
    ldi r16, 0x7F
    FLAGS 0
TEST inc
    inc r16
END inc

CASE dec
    ldi r16, 0x80
    FLAGS 0
TEST dec
    dec r16
END dec

CASE dec_zero
    ldi r16, 0x01
    FLAGS 0x01
TEST dec_zero
    dec r16
END dec_zero

CASE swap
    ldi r16, 0x1E
    FLAGS 0
TEST swap
    swap r16
END swap

CASE asr
    ldi r16, 0x81
    FLAGS 0
TEST asr
    asr r16
END asr

CASE lsr
    ldi r16, 0x01
    FLAGS 0
TEST lsr
    lsr r16
END lsr

CASE ror
    ldi r16, 0x02
    FLAGS 0x01
TEST ror
    ror r16
END ror

CASE mov
    ldi r17, 0x5A
    FLAGS 0
TEST mov
    mov r16, r17
END mov

CASE movw
    ldi r18, 0x34
    ldi r19, 0x12
    FLAGS 0
TEST movw
    movw r16, r18
END movw

CASE ldi
    FLAGS 0
TEST ldi
    ldi r31, 0xA5
END ldi

CASE mul
    ldi r16, 200
    ldi r17, 200
    FLAGS 0
TEST mul
    mul r16, r17
END mul

CASE muls
    ldi r16, 0xFE
    ldi r17, 3
    FLAGS 0
TEST muls
    muls r16, r17
END muls

CASE mulsu
    ldi r16, 0xFF
    ldi r17, 0xFF
    FLAGS 0
TEST mulsu
    mulsu r16, r17
END mulsu

CASE fmul
    ldi r16, 0x80
    ldi r17, 0x80
    FLAGS 0
TEST fmul
    fmul r16, r17
END fmul

CASE fmuls
    ldi r16, 0x80
    ldi r17, 0x80
    FLAGS 0
TEST fmuls
    fmuls r16, r17
END fmuls

CASE fmulsu
    ldi r16, 0xC0
    ldi r17, 0x80
    FLAGS 0
TEST fmulsu
    fmulsu r16, r17
END fmulsu

CASE adiw
    ldi r24, 0xFF
    ldi r25, 0xFF
    FLAGS 0
TEST adiw
    adiw r24, 1
END adiw

CASE adiw_v
    ldi r24, 0xFF
    ldi r25, 0x7F
    FLAGS 0
TEST adiw_v
    adiw r24, 1
END adiw_v

CASE sbiw
    ldi r26, 0x00
    ldi r27, 0x00
    FLAGS 0
TEST sbiw
    sbiw r26, 1
END sbiw

CASE sec
    FLAGS 0
TEST sec
    sec
END sec

CASE clh
    FLAGS 0x7F
TEST clh
    clh
END clh

CASE sei
    FLAGS 0
TEST sei
    sei
END sei

CASE bst
    ldi r16, 0x08
    FLAGS 0
TEST bst
    bst r16, 3
END bst

CASE bld
    ldi r16, 0x00
    FLAGS 0x40
TEST bld
    bld r16, 7
END bld

CASE rjmp
    FLAGS 0
TEST rjmp
    rjmp j_rjmp
END rjmp
    nop
TARGET rjmp

CASE ijmp
    ldi r30, pm_lo8(j_ijmp)
    ldi r31, pm_hi8(j_ijmp)
    FLAGS 0
TEST ijmp
    ijmp
END ijmp
TARGET ijmp

CASE breq_taken
    FLAGS 0x02
TEST breq_taken
    breq j_breq_taken
END breq_taken
TARGET breq_taken

CASE breq_not
    FLAGS 0x00
TEST breq_not
    breq 1f
END breq_not
1:  rjmp .

CASE brcs_back
    FLAGS 0x01
    rjmp t_brcs_back
TARGET brcs_back
TEST brcs_back
    brcs j_brcs_back
END brcs_back

CASE cpse_skip1
    ldi r16, 7
    ldi r17, 7
    FLAGS 0
TEST cpse_skip1
    cpse r16, r17
    nop
TARGET cpse_skip1

CASE cpse_skip2
    ldi r16, 7
    ldi r17, 7
    FLAGS 0
TEST cpse_skip2
    cpse r16, r17
    lds r0, 0x0100
TARGET cpse_skip2

CASE cpse_noskip
    ldi r16, 7
    ldi r17, 8
    FLAGS 0
TEST cpse_noskip
    cpse r16, r17
END cpse_noskip

CASE sbrs_jmp
    ldi r31, 0x80
    FLAGS 0
TEST sbrs_jmp
    sbrs r31, 7
    jmp main
TARGET sbrs_jmp

CASE sbrc_noskip
    ldi r31, 0x80
    FLAGS 0
TEST sbrc_noskip
    sbrc r31, 7
END sbrc_noskip

CASE sbi
    ldi r16, 0x01
    out _SFR_IO_ADDR(GPIOR0), r16
    FLAGS 0
TEST sbi
    sbi _SFR_IO_ADDR(GPIOR0), 7
END sbi

CASE cbi
    ldi r16, 0xFF
    out _SFR_IO_ADDR(GPIOR0), r16
    FLAGS 0
TEST cbi
    cbi _SFR_IO_ADDR(GPIOR0), 0
END cbi

CASE sbis_skip
    ldi r16, 0x04
    out _SFR_IO_ADDR(GPIOR0), r16
    FLAGS 0
TEST sbis_skip
    sbis _SFR_IO_ADDR(GPIOR0), 2
    nop
TARGET sbis_skip

CASE sbic_noskip
    ldi r16, 0x04
    out _SFR_IO_ADDR(GPIOR0), r16
    FLAGS 0
TEST sbic_noskip
    sbic _SFR_IO_ADDR(GPIOR0), 2
END sbic_noskip

CASE out
    ldi r16, 0x3C
    FLAGS 0
TEST out
    out _SFR_IO_ADDR(GPIOR0), r16
END out

CASE in
    ldi r16, 0x77
    out _SFR_IO_ADDR(GPIOR0), r16
    FLAGS 0
TEST in
    in r17, _SFR_IO_ADDR(GPIOR0)
END in

CASE in_sreg
    FLAGS 0x35
TEST in_sreg
    in r17, _SFR_IO_ADDR(SREG)
END in_sreg

CASE sts
    ldi r16, 0x5A
    FLAGS 0
TEST sts
    sts 0x0300, r16
END sts

CASE lds
    ldi r16, 0xA7
    sts 0x0300, r16
    FLAGS 0
TEST lds
    lds r17, 0x0300
END lds

CASE st_x
    ldi r26, 0x00
    ldi r27, 0x03
    ldi r16, 0x11
    FLAGS 0
TEST st_x
    st X, r16
END st_x

CASE st_xinc
    ldi r26, 0x00
    ldi r27, 0x03
    ldi r16, 0x22
    FLAGS 0
TEST st_xinc
    st X+, r16
END st_xinc

CASE st_decy
    ldi r28, 0x00
    ldi r29, 0x03
    ldi r16, 0x33
    FLAGS 0
TEST st_decy
    st -Y, r16
END st_decy

CASE ld_zinc
    ldi r16, 0x44
    sts 0x0300, r16
    ldi r30, 0x00
    ldi r31, 0x03
    FLAGS 0
TEST ld_zinc
    ld r17, Z+
END ld_zinc

CASE ld_decx
    ldi r16, 0x55
    sts 0x02FF, r16
    ldi r26, 0x00
    ldi r27, 0x03
    FLAGS 0
TEST ld_decx
    ld r17, -X
END ld_decx

CASE ldd_y
    ldi r16, 0x66
    sts 0x0305, r16
    ldi r28, 0x00
    ldi r29, 0x03
    FLAGS 0
TEST ldd_y
    ldd r17, Y+5
END ldd_y

CASE std_z
    ldi r16, 0x77
    ldi r30, 0x00
    ldi r31, 0x03
    FLAGS 0
TEST std_z
    std Z+63, r16
END std_z

CASE ld_reg
    ldi r26, 0x10
    ldi r27, 0x00
    ldi r16, 0x99
    FLAGS 0
TEST ld_reg
    ld r17, X
END ld_reg

CASE push
    ldi r16, 0xC3
    FLAGS 0
TEST push
    push r16
END push

CASE pop
    ldi r16, 0x3C
    push r16
    ldi r16, 0
    FLAGS 0
TEST pop
    pop r17
END pop

CASE rcall
    FLAGS 0
TEST rcall
    rcall j_rcall
END rcall
TARGET rcall

CASE icall
    ldi r30, pm_lo8(j_icall)
    ldi r31, pm_hi8(j_icall)
    FLAGS 0
TEST icall
    icall
END icall
TARGET icall

CASE call
    FLAGS 0
TEST call
    call j_call
END call
TARGET call

CASE ret
    ldi r16, pm_lo8(j_ret)
    push r16
    ldi r16, pm_hi8(j_ret)
    push r16
#if defined(__AVR_3_BYTE_PC__)
    ldi r16, 0
    push r16
#endif
    FLAGS 0
TEST ret
    ret
END ret
TARGET ret

CASE reti
    ldi r16, pm_lo8(j_reti)
    push r16
    ldi r16, pm_hi8(j_reti)
    push r16
#if defined(__AVR_3_BYTE_PC__)
    ldi r16, 0
    push r16
#endif
    FLAGS 0
TEST reti
    reti
END reti
TARGET reti

CASE lpm_z
    ldi r30, lo8(data)
    ldi r31, hi8(data)
    FLAGS 0
TEST lpm_z
    lpm r16, Z
END lpm_z

CASE lpm_zinc
    ldi r30, lo8(data + 1)
    ldi r31, hi8(data + 1)
    FLAGS 0
TEST lpm_zinc
    lpm r16, Z+
END lpm_zinc

CASE lpm_r0
    ldi r30, lo8(data + 2)
    ldi r31, hi8(data + 2)
    FLAGS 0
TEST lpm_r0
    lpm
END lpm_r0

CASE nop
    FLAGS 0
TEST nop
    nop
END nop

CASE sleep_noop
    FLAGS 0
TEST sleep_noop
    sleep
END sleep_noop

CASE wdr
    FLAGS 0
TEST wdr
    wdr
END wdr

CASE break
    FLAGS 0
TEST break
    break
END break

CASE spm_idle
    FLAGS 0
TEST spm_idle
    spm
END spm_idle

CASE invalid
    FLAGS 0
TEST invalid
    .word 0x0001
END invalid

#if defined(__AVR_ATmega2560__)
CASE eijmp
    ldi r16, 0
    out _SFR_IO_ADDR(EIND), r16
    ldi r30, pm_lo8(j_eijmp)
    ldi r31, pm_hi8(j_eijmp)
    FLAGS 0
TEST eijmp
    eijmp
END eijmp
TARGET eijmp

CASE eicall
    ldi r16, 0
    out _SFR_IO_ADDR(EIND), r16
    ldi r30, pm_lo8(j_eicall)
    ldi r31, pm_hi8(j_eicall)
    FLAGS 0
TEST eicall
    eicall
END eicall
TARGET eicall

CASE elpm_wrap
    ldi r16, 0
    out _SFR_IO_ADDR(RAMPZ), r16
    ldi r30, 0xFF
    ldi r31, 0xFF
    FLAGS 0
TEST elpm_wrap
    elpm r16, Z+
END elpm_wrap

CASE elpm_r0
    ldi r16, 0
    out _SFR_IO_ADDR(RAMPZ), r16
    ldi r30, lo8(data)
    ldi r31, hi8(data)
    FLAGS 0
TEST elpm_r0
    elpm
END elpm_r0
#endif

data:
    .byte 0xDE, 0xAD, 0xBE, 0xEF
