MOXTMODEL: Aircraft\plane.mod
{
CHILDFRAME: 2
{
body.mox
gear.mox
}
CHILDMODEL: 1
{
prop.mod
}
ACTIONS: 3
{
Fly
0, 9, 1
Land
10, 14, 0
Taxi
15, 29, 0
}
GROUPACTIONS: 2
{
[fly]
Fly
Land
...
...
...
...
[none]
...
...
...
...
...
...
}
}
GFXEVENT: 1
{
Smoke.gfx
4
1
1.500000
body.mox
(1.000000, 2.000000, 3.000000)
(0.000000, 0.000000, 1.000000)
(0.000000, 1.000000, 0.000000)
}
SFXEVENT: 1
{
engine.wav
-1
1
0
0.500000
90.000000
2.500000
body.mox
(0.000000, 0.000000, 0.000000)
(0.000000, 0.000000, 1.000000)
(0.000000, 1.000000, 0.000000)
}
LOGICEVENT: 2
{
3
fire
-1
always
}
USER_PROPERTY DO NOT EDIT
0123456789abcdefghijklmnopqrstuv