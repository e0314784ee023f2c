#pragma once
// The system's capture, playout and mixer devices by name. Settings keep
// devices by name; whoever opens one turns the name into the device number
// the audio engine takes at that moment, through a fresh list. The numbers
// are those of the engine's wave device lists (the audio system's endpoints
// in its order, VoiceEngine::GetDefaultAudioSystem); mixers are the playout
// devices' mixers.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAudioDevice {
public:
    enum EKind : int32_t { eCapture = 1, ePlayout = 2, eMixer = 3 };

    CAudioDevice(std::string name, int32_t id, int32_t kind) : m_csName(std::move(name)), m_iId(id), m_iKind(kind) {}
    virtual ~CAudioDevice() = default;

    const std::string& GetName() const { return m_csName; }
    int32_t GetId() const { return m_iId; }
    int32_t GetKind() const { return m_iKind; }

    // The device number of `name` among the devices of `kind`. A name that
    // is not listed (an unplugged device, one that was renamed) gives the
    // kind's default device, -1 when there is none; the stored name stays
    // as it is, so the device is found again once it is back. Kinds other
    // than 1 to 3 give 0.
    static int32_t ResolveDeviceId(int32_t kind, const std::string& name);
    // The name of device `id` of `kind`; empty when no listed device has it.
    static std::string GetDeviceName(int32_t kind, int32_t id);
    static bool IsTotalRecorderPresent();
    // The playout device the audio system prefers: the endpoint service
    // tells no preference of its own, so the first playout device it lists
    // (the one the engine opens for the device number 0); false when there
    // is none.
    static bool GetPreferredOutputDevice(int32_t* id, std::string* name);

private:
    std::string m_csName;
    int32_t m_iId;
    int32_t m_iKind;
};

class CAudioDeviceList {
public:
    CAudioDeviceList() = default;
    CAudioDeviceList(const CAudioDeviceList&) = delete;
    CAudioDeviceList& operator=(const CAudioDeviceList&) = delete;

    void Enumerate(int32_t kind);
    void EnumerateInputDevices();
    void EnumerateOutputDevices();
    void EnumerateMixerDevices();

    // Nothing happens when the name or the low 16 bits of the id are listed.
    void Add(const std::string& name, int32_t id, int32_t kind);
    void Clear();

    size_t GetCount() const { return m_Names.size(); }
    const std::string& GetName(size_t index) const { return m_Names.at(index); }
    std::vector<std::string> GetNames() const { return m_Names; }
    int32_t GetIdAt(size_t index) const { return m_Ids.at(index); }
    bool Contains(const std::string& name) const { return m_ByName.count(name) != 0; }
    const CAudioDevice* Lookup(const std::string& name) const;
    const CAudioDevice* LookupId(int32_t id) const;
    bool FindHeadset(std::string& name) const;
    bool FindNonHeadset(std::string& name) const;

    int32_t GetDefaultCaptureId() const { return m_iDefaultCapture; }
    int32_t GetDefaultPlayoutId() const { return m_iDefaultPlayout; }
    int32_t GetDefaultMixerId() const { return m_iDefaultMixer; }
    int32_t GetDefaultId(int32_t kind) const;

private:
    void Fill(int32_t kind, int32_t& defaultId);

    int32_t m_iDefaultCapture = -1;
    int32_t m_iDefaultPlayout = -1;
    int32_t m_iDefaultMixer = -1;
    std::map<std::string, std::unique_ptr<CAudioDevice>> m_ByName;
    std::map<uint16_t, CAudioDevice*> m_ById;
    std::vector<std::string> m_Names;
    std::vector<int32_t> m_Ids;
};
