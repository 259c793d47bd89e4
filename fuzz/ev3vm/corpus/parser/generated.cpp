// sq(3) gives 9, so the switch takes the red LED case.
1int sq(int v)
{
    return v * v;
}
int main()
{
    int x = sq(3);
    switch (x) {
    case 9: {
        SetLED(Red);
        break;
    }
    default: throw std::logic_error("x");
    }
}
