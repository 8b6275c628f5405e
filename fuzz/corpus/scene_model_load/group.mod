MODEL: model
{
CHILDFRAME: 0
CHILDMODEL: 0
ACTIONS: 1
{
x
0, 0, 1
}
GROUPACTIONS: 1
{
[g]
x
x
x
x
x
x
}
}
