// The assistant's avatar: a 48 × 48 PNG drawn for this program (a purple
// disc crossed by a cyan wave), as base64.
#pragma once

namespace velkor::assistant {
inline constexpr const char kVantorelAvatarPNG[] =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAYAAABXAvmHAAAA/klEQVR42u2aSQ6DMAxFc8HeoDfiaj1PF920YtFFxJDY/"
    "h5i"
    "ORIrFPxeBCbYtFajte35/"
    "nKOZcHdRVDg5iJa4CYiVvBwCWtwqIg3vEgiCjxbYmmBaPAkiajw0xJLC0SHH0osLYAO8nh9ukNd"
    "QgtcS8QFXk2iBC7gZ86FEJiFQ0tABKhQSAm4gOacWwHuhSQgUol9nkgAsYrSBegEuLcASoAT/yBg/"
    "RBKk8CpgGUalKbhLguN"
    "XjbamzNK7P/5Qxqd3QpYCMzEPn0PeMBzY1/"
    "uSD3gqbGH3wMe8JTY9U1clYmqC2UtLVZ1unoEybo01eRL02ZN0ehO86tBmp89"
    "Iowf4rhW1tj305cAAAAASUVORK5CYII=";
}
