/* USART 1-3: transmitted bytes are kept per port; fed bytes go through the
 * receive interrupt one at a time. */
#include "t2fake_internal.h"

/* Collects what the library sends and plays in what it receives. The arrays are indexed by USART
   number, sent bytes beyond a port's buffer are dropped while the call still reports success, and
   feeding runs the port's interrupt routine once per byte before it returns. */
USART_TypeDef t2fake_usart[4];
uint8_t t2fake_uart_tx[4][8192];
size_t t2fake_uart_tx_len[4];

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *h)
{
    h->Instance->BRR = h->Init.BaudRate;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout)
{
    (void)timeout;
    int n = (int)(h->Instance - t2fake_usart);
    for (uint16_t i = 0; i < size; ++i)
        if (t2fake_uart_tx_len[n] < sizeof t2fake_uart_tx[n])
            t2fake_uart_tx[n][t2fake_uart_tx_len[n]++] = data[i];
    return HAL_OK;
}
void t2fake_uart_feed(int n, const uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        t2fake_usart[n].DR = data[i];
        /* The flag goes up after the data register is loaded, so the handler finds the byte
           waiting; it is taken down after each call. */
        t2fake_usart[n].SR |= UART_FLAG_RXNE;
        if (n == 1)
            USART1_ISR();
        else if (n == 2)
            USART2_ISR();
        else
            USART3_ISR();
        t2fake_usart[n].SR &= ~UART_FLAG_RXNE;
    }
}
