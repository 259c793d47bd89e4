#pragma once
// BASIC programs that check themselves: a failed Assert ends them with status 1.

// Math, Text, Byte, Vector, arrays, For with negative and fractional steps,
// a Sub called above its declaration, 32-bit numbers.
inline const char *selfChecking = R"(' Every check ends the program with status 1 when it fails.
Assert.Equal(2 ^ 3 ^ 2, 512, "power groups right")
Assert.Equal(-2 ^ 2, -4, "minus before a power")
Assert.Equal(7 Mod 3, 1, "mod")
Assert.Equal(16777217 - 16777216, 0, "32-bit numbers")
Assert.Equal(-7 Mod 3, -1, "mod takes the dividend's sign")
Assert.Near(10 / 4, 2.5, "division")
Assert.Equal(Math.Abs(-3), 3, "abs")
Assert.Equal(Math.Max(2, 9), 9, "max")
Assert.Equal(Math.Floor(2.7), 2, "floor")
Assert.Equal(Math.Ceiling(2.1), 3, "ceiling")
Assert.Equal(Math.Round(2.5), 3, "round")
Assert.Equal(Math.Remainder(-7, 3), -1, "remainder")
Assert.Near(Math.GetDegrees(Math.Pi), 180, "degrees")
Assert.Near(Math.SquareRoot(16), 4, "square root")
Assert.Less(0, Math.GetRandomNumber(5), "random low")
Assert.LessEqual(Math.GetRandomNumber(5), 5, "random high")
Assert.Equal(1 + 2, 3, "number sum")
Assert.Equal("1" + 2, 3, "numeric text adds")
Assert.Equal("a" + 1, "a1", "text joins")
Assert.Equal(Text.Append(1, 2), "12", "append")
Assert.Equal(Text.GetLength("привет"), 6, "length in characters")
Assert.Equal(Text.ConvertToUpperCase("abc Жук"), "ABC ЖУК", "upper")
Assert.Equal(Text.ConvertToLowerCase("ABC"), "abc", "lower")
Assert.Equal(Text.GetSubText("hello", 2, 3), "ell", "sub text")
Assert.Equal(Text.GetSubTextToEnd("hello", 4), "lo", "to end")
Assert.Equal(Text.GetIndexOf("hello", "l"), 3, "index")
Assert.Equal(Text.GetIndexOf("hello", "z"), 0, "no index")
Assert.Equal(Text.IsSubText("hello", "ell"), "True", "is sub text")
Assert.Equal(Text.StartsWith("hello", "he"), "True", "starts")
Assert.Equal(Text.EndsWith("hello", "lo"), "True", "ends")
Assert.Equal(Text.GetCharacterCode("A"), 65, "code")
Assert.Equal(Text.GetCharacter(1046), "Ж", "character")
Assert.Equal("say ""hi""\", "say " + Text.GetCharacter(34) + "hi" + Text.GetCharacter(34) + "\", "quotes and backslash")
Assert.Equal(Byte.AND_(12, 10), 8, "and")
Assert.Equal(Byte.OR_(12, 10), 14, "or")
Assert.Equal(Byte.XOR(12, 10), 6, "xor")
Assert.Equal(Byte.NOT(0), 255, "not")
Assert.Equal(Byte.SHL(1, 3), 8, "shl")
Assert.Equal(Byte.SHR(128, 7), 1, "shr")
Assert.Equal(Byte.BIT(5, 2), 1, "bit")
Assert.Equal(Byte.ToHex(255), "FF", "hex")
Assert.Equal(Byte.ToBinary(5), "00000101", "binary")
Assert.Equal(Byte.H("1F"), 31, "parse hex")
Assert.Equal(Byte.B("101"), 5, "parse binary")
Assert.Equal(Byte.L("true"), 1, "logic")
Assert.Equal(Byte.ToLogic(3), "True", "to logic")
v = Vector.Init(3, 7)
Assert.Equal(v[3], 7, "init")
w = Vector.Add(3, v, v)
Assert.Equal(w[2], 14, "add")
u[1] = 3
u[2] = 1
u[3] = 2
s = Vector.Sort(3, u)
Assert.Equal(s[1] * 100 + s[2] * 10 + s[3], 123, "sort")
a[1][2] = 5
a[1][2] = a[1][2] + 1
Assert.Equal(a[1][2], 6, "two dimensions")
Assert.Equal(a[9][9], 0, "missing element")
Assert.Equal(Text.Append(a[9][9], ""), "0", "missing element as text")
b = a
b[1][2] = 0
Assert.Equal(a[1][2], 6, "arrays are values")
n = 0
For i = 1 To 3
  n = n + i
EndFor
Assert.Equal(n, 6, "for sum")
Assert.Equal(i, 3, "for keeps last value")
n = 0
For i = 3 To 1 Step -1
  n = n * 10 + i
EndFor
Assert.Equal(n, 321, "negative step")
n = 0
For i = 0 To 1 Step 0.25
  n = n + 1
EndFor
Assert.Equal(n, 5, "fractional step")
For i = 5 To 1
  Assert.Failed("an empty loop ran")
EndFor
Count()
Assert.Equal(calls, 1, "sub above its declaration")
k = 0
While k < 10
  k = k + 1
  If k = 5 Then
    Break
  EndIf
EndWhile
Assert.Equal(k, 5, "break")
If 1 = 2 Then
  Assert.Failed("if")
ElseIf 2 = 2 Then
  r = "elseif"
Else
  Assert.Failed("else")
EndIf
Assert.Equal(r, "elseif", "elseif")
Assert.Equal(Not (1 = 2), "True", "not")
Assert.Equal(1 < 2 And 2 < 3, "True", "and")
Assert.Equal(1 > 2 Or 2 > 3, "False", "or")
Assert.NotEqual(EV3File.ConvertToNumber("12") + 1, 12, "convert")
Program.End()
Assert.Failed("after the end")
Sub Count
  calls = calls + 1
  Return
  calls = 99
EndSub
)";
