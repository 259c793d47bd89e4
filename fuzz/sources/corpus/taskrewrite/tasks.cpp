// main starts blink; both then loop endlessly, blink waiting 10 each pass.
task blink()
{
    while (true)
        Wait(10);
}
task main()
{
    startTask(blink);
    do {
        x[y[i]] = 1;
    } while (0);
    for (;;)
        ;
}
