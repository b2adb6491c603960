// Program entry of the game. Until the application shell lands it only
// proves that the executable builds and starts.
int main(int, char**)
{
    return 0;
}
