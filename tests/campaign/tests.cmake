# Whole operations on a lossy LAN against emulated units; the short form runs with the rest,
# scripts/fault-campaign.sh runs the long one.
zbrv_test_dir(campaign DEPS zbrv_cli zbrv_sim zbrv_model)
