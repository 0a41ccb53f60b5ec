// Small Odyssey data files built inside the tests: a big-endian header of block sizes, the
// control script's first line, the samples, the parameter entries, their names and the
// coefficient table.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class OdysseyBytes {
public:
    OdysseyBytes& script(const std::string& first_line)
    {
        script_ = first_line;
        return *this;
    }
    OdysseyBytes& samples(const std::vector<float>& values)
    {
        samples_ = values;
        return *this;
    }
    OdysseyBytes& int_param(const std::string& name, std::int32_t v, int type = 4)
    {
        return param(name, type, be32(static_cast<std::uint32_t>(v)) + std::string(4, '\0'));
    }
    OdysseyBytes& float_param(const std::string& name, float v)
    {
        return param(name, 6, be32(std::bit_cast<std::uint32_t>(v)) + std::string(4, '\0'));
    }
    OdysseyBytes& double_param(const std::string& name, double v)
    {
        return param(name, 7, be64(std::bit_cast<std::uint64_t>(v)));
    }
    // A "Calib_Coefficient_Table" entry whose five doubles sit `offset` bytes into the
    // coefficient area (after `offset` bytes of padding).
    OdysseyBytes& coefficients(const std::vector<double>& five, std::int32_t offset = 8)
    {
        coefficient_offset_ = offset;
        coefficients_ = five;
        return int_param("Calib_Coefficient_Table", offset);
    }
    // Overrides a header word after the file is laid out (for damaged files).
    OdysseyBytes& word(int index, std::uint32_t value)
    {
        overrides_.emplace_back(index, value);
        return *this;
    }

    std::string str() const
    {
        // Offsets 0..51: 8 bytes not interpreted, eleven words; 52: the text line; 64 + W0 + W1:
        // the samples. The script line takes W0 bytes from 52 on, W1 pads.
        std::string text = script_ + "\n";
        std::string names;
        std::vector<std::uint32_t> name_offsets;
        for (const auto& p : params_) {
            name_offsets.push_back(static_cast<std::uint32_t>(names.size()));
            names += p.name;
            names.push_back('\0');
        }
        std::string entries;
        for (std::size_t i = 0; i < params_.size(); ++i) {
            std::string e(2, '\0');
            e[1] = static_cast<char>(params_[i].type);
            e += std::string(2, '\0') + be32(name_offsets[i]) + params_[i].value;
            entries += e;
        }
        const bool padded = coefficient_offset_ >= 0 && coefficient_offset_ <= 64;
        std::string coeffs(padded ? static_cast<std::size_t>(coefficient_offset_) : 0, '\x55');
        for (double c : coefficients_)
            coeffs += be64(std::bit_cast<std::uint64_t>(c));

        std::uint32_t w[11] = {};
        w[0] = static_cast<std::uint32_t>(text.size() > 12 ? text.size() - 12 : 0);
        w[1] = 4;
        w[2] = static_cast<std::uint32_t>(samples_.size() * 4);
        w[3] = static_cast<std::uint32_t>(entries.size() + 3);  // a few spare bytes
        w[4] = static_cast<std::uint32_t>(names.size());
        w[6] = static_cast<std::uint32_t>(params_.size());
        w[9] = 32;
        for (auto [i, v] : overrides_)
            w[i] = v;

        std::string out = "\x01\x02" + std::string(6, '\0');
        for (std::uint32_t v : w)
            out += be32(v);
        out += text;
        out.resize(64 + (text.size() > 12 ? text.size() - 12 : 0) + 4, '\0');
        for (float s : samples_)
            out += be32(std::bit_cast<std::uint32_t>(s));
        out += entries + std::string(3, '\0') + names + coeffs;
        return out;
    }
    std::string write(const std::string& path) const
    {
        std::string bytes = str();
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::string be32(std::uint32_t v)
    {
        std::string s(4, '\0');
        for (int i = 3; i >= 0; --i, v >>= 8)
            s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xff);
        return s;
    }
    static std::string be64(std::uint64_t v)
    {
        return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
    }

private:
    struct Param {
        std::string name;
        int type;
        std::string value;  // 8 bytes
    };
    OdysseyBytes& param(const std::string& name, int type, std::string value)
    {
        params_.push_back({name, type, std::move(value)});
        return *this;
    }

    std::string script_ = "Odyssey instrument control script";
    std::vector<float> samples_;
    std::vector<Param> params_;
    std::vector<double> coefficients_;
    std::int32_t coefficient_offset_ = 0;
    std::vector<std::pair<int, std::uint32_t>> overrides_;
};
