/* ADC1 scans its ranked channels into the DMA buffer; ADC2 converts one
 * channel on demand. Levels come from t2fake_adc_value or the hook. */
#include "t2fake_internal.h"

/* Tests set levels in t2fake_adc_value, and the HAL calls here carry them to the firmware.
   HAL_ADC_Start_DMA keeps the caller's buffer, which t2fake_adc_scan refills in rank order on each
   call. For ADC2, SQR3 holds the chosen channel until HAL_ADC_Start converts it into DR. */
ADC_TypeDef t2fake_adc[3];
uint16_t t2fake_adc_value[19];
uint16_t (*t2fake_adc2_hook)(uint32_t channel);

static volatile uint16_t *dma_buf;
static uint32_t dma_len, scan_ch[8];
void t2fake_adc_scan(void)
{
    if (!dma_buf)
        return;
    /* The length counts 16-bit samples and the ranks repeat every 8: with 16 samples, entries 0
       and 8 both hold rank 1. */
    for (uint32_t i = 0; i < dma_len; ++i)
        dma_buf[i] = t2fake_adc_value[scan_ch[i % 8] % 19];
}
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef *h, ADC_ChannelConfTypeDef *c)
{
    if (h->Instance == ADC1 && c->Rank >= 1 && c->Rank <= 8)
        scan_ch[c->Rank - 1] = c->Channel;
    if (h->Instance == ADC2)
        h->Instance->SQR3 = c->Channel;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef *h, uint32_t *buf, uint32_t len)
{
    (void)h;
    dma_buf = (volatile uint16_t *)buf;
    dma_len = len;
    /* Fills the buffer at once, so it holds levels before the next scan. */
    t2fake_adc_scan();
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef *h)
{
    uint32_t ch = h->Instance->SQR3;
    h->Instance->DR = t2fake_adc2_hook ? t2fake_adc2_hook(ch) : t2fake_adc_value[ch % 19];
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef *h, uint32_t timeout)
{
    (void)h;
    (void)timeout;
    return HAL_OK;
}
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef *h)
{
    return h->Instance->DR;
}
HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
