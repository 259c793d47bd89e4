// Fixtures for the C-family scanner: digit separators, raw strings, continuations.
int a = 1'000'000;
long b = 0x1'ff'ffL + 0b1010'1010 + 1'0.5e1'0;
const char *r16 = R"abcdefghijklmnop(a ) " )abcdefghijklmno" still
inside )abcdefghijklmnop";
const char *r0 = R"(x)" "y";
const char *multi = R"--(
line two " ' /* not a comment */
)--";
char c = '\'', d = '"';
const char *s = "a\"b\\";
const char *cont = "one \
two \
three";
// comment continued \
still comment
int after; /* block
   comment */ int more;
/* one */ /* two */ int x = '\\';
const wchar_t *w = L"wide";
auto u = u8"utf";
#define STR(x) #x
