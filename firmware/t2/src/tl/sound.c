/* Notes, tones, melodies and the MP3 module. */
const uint16_t NoteList[3][7] = {{262, 294, 330, 349, 392, 440, 494},
                                 {523, 587, 659, 698, 784, 880, 988},
                                 {1046, 1175, 1318, 1397, 1568, 1760, 1976}};
/* Frequencies in Hz in the same layout as NoteList. The third and seventh entries of each row
   equal NoteList's, as those notes have no sharp of their own. */
const uint16_t NoteHList[3][7] = {{277, 311, 330, 370, 415, 466, 494},
                                  {554, 622, 659, 740, 831, 932, 988},
                                  {1109, 1245, 1318, 1480, 1661, 1865, 1976}};
const uint16_t TimeList[11] = {93, 280, 187, 561, 374, 1122, 748, 2244, 1496, 4488, 2992};

/* Notes -6 to 14 map to index 0 to 20: note 1 gives index 7, row 1, entry 0, which is 523 Hz. Note
   0 means silence, and other values change no frequency. */
void SetNote(int note)
{
    BeepInit();
    if (note == 0) {
        BeepOff();
        return;
    }
    int idx = note + 6;
    if (idx < 0 || idx >= 21)
        return;
    SetMusicPWMFreq(NoteList[idx / 7][idx % 7]);
}

/* Holds the caller for the clamped time, so the next note starts after this one has had its turn. */
void SetInSound(int freq, int time)
{
    if (time <= 0)
        return;
    if (freq > 20000)
        freq = 20000;
    if (freq < 0)
        freq = 0;
    if (time >= 32768)
        time = 32767;
    SetAddMusicPlay((uint16_t)freq, (uint16_t)time);
    Delay1ms((float)time);
}

/* Note codes 1 to 21 count through NoteList row by row, so code 8 gives 523. Code 0 and codes
   above 21 become a rest with frequency 0. */
void InMusic_DataProcess(MUSIC_typedef *music, uint8_t mdata, uint8_t time)
{
    music->freq = (mdata == 0 || mdata > 21) ? 0 : NoteList[(mdata - 1) / 7][(mdata - 1) % 7];
    music->time = TimeList[time > 10 ? 10 : time];
}

void SetMusicAddData(uint8_t mdata, int time)
{
    MUSIC_typedef m;
    InMusic_DataProcess(&m, mdata, (uint8_t)time);
    Music_AddData(m.freq, m.time);
}

void SetMusicPlay(void)
{
    InMusic_Play();
}

/* The caller's array needs room for 11 entries. Divisions drop the fraction: meter 500 gives 62,
   187, 125 and 375 first. */
void MusicMeter(uint16_t *time, unsigned int meter)
{
    unsigned int m = meter;
    uint16_t v[11] = {(uint16_t)(m / 8), (uint16_t)(3 * m / 8), (uint16_t)(m / 4),     (uint16_t)(3 * m / 4),
                      (uint16_t)(2 * m), (uint16_t)m,           (uint16_t)(3 * m / 2), (uint16_t)(2 * m),
                      (uint16_t)(3 * m), (uint16_t)(4 * m),     (uint16_t)(6 * m)};
    for (int i = 0; i < 11; ++i)
        time[i] = v[i];
}

void SetMp3Play(uint16_t folder, uint16_t mp3num)
{
    /* The folder goes in the high byte and the song in the low one: folder 1, song 3 gives 259. */
    MP3_PlaySong(5, (uint16_t)(folder * 256 + (mp3num & 0xFF)));
}
void SetMp3Suspend(void)
{
    MP3_PlaySong(2, 0);
}
