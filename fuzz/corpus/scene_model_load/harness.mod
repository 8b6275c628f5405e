MODEL: harness
{
CHILDFRAME: 1
{
b.mox
}
CHILDMODEL: 1
{
child.mod
}
ACTIONS: 2
{
fly
0, 19, 1
land
5, 9, 0
}
GROUPACTIONS: 1
{
[both]
fly
land
...
...
...
...
}
}
GFXEVENT: 0
SFXEVENT: 0
LOGICEVENT: 1
{
4
drop
}
USER_PROPERTY DO NOT EDIT
0123456789abcdef0123456789abcdef