MODEL: frames
{
CHILDFRAME: 2
{
b.mox
..\one.mox
}
CHILDMODEL: 0
ACTIONS: 1
{
all
-3, 500, 0
}
GROUPACTIONS: 0
}
