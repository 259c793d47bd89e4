auto r = R"d(text)d"; /* c */ // x\
 y
#define A B
